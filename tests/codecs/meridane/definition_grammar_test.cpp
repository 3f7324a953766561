// Reading definition files: keywords, field lines, coefficient blocks, completion and errors.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/parser.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <sstream>

namespace meridane {
namespace {

// Drops warnings; tests that check them pass their own handler.
const WarningHandler ignore_warnings = [](const std::string&) {};

// Reads a whole definition from a string. Warnings go to warn, and errors leave as exceptions.
Parser parse(const std::string& text, const WarningHandler& warn = ignore_warnings) {
    Parser parser;
    std::istringstream in(text);
    parser.read(in, warn);
    return parser;
}

// Field lines have seven columns: type, id, quoted units, length, data type, coefficient line
// count and fit type. The instrument value MRDHPL and the serial 0042 join into the ten-character
// header MRDHPL0042.
const std::string HEADER = "INSTRUMENT MRDHPL '' 6 AS 0 NONE\nSN 0042 '' 4 AS 0 NONE\n";
// A variable-length definition gives the whole ten-character header on one line.
const std::string VLF_HEADER = "VLF_INSTRUMENT MRDYLZ0123 '' 10 AS 0 NONE\n";

// The serial 42 comes from 0042. With no field declared, the header's ten bytes are the whole
// frame length.
TEST(DefinitionGrammar, InstrumentAndSerialLinesMakeTheTenCharacterHeader) {
    const Parser p = parse(HEADER);
    EXPECT_EQ(p.frame_header, "MRDHPL0042");
    EXPECT_EQ(p.instrument, "MRDHPL");
    EXPECT_EQ(p.sn, 42);
    EXPECT_EQ(p.frame_header_length, 10);
    EXPECT_EQ(p.frame_length, 10);
    EXPECT_FALSE(p.variable_frame_length);
}

TEST(DefinitionGrammar, VariableLengthHeaderGivesSerialAndInstrument) {
    struct Case {
        std::string header;
        int sn;
        std::string instrument;
    };
    // The serial is the run of digits at the end of the header, and the instrument is what comes
    // before it. MRDYLZ0123 gives 123 and MRDYLZ, and GPRMC-AB12 gives 12 and GPRMC-AB. A header
    // without trailing digits keeps SN_NOT_SET and becomes the instrument whole.
    for (const Case& c : {Case{"MRDYLZ0123", 123, "MRDYLZ"}, Case{"GPRMC-AB12", 12, "GPRMC-AB"},
                          Case{"GPRMCXABCD", Parser::SN_NOT_SET, "GPRMCXABCD"}}) {
        const Parser p = parse("VLF_INSTRUMENT " + c.header + " '' 10 AS 0 NONE\n");
        EXPECT_TRUE(p.variable_frame_length);
        EXPECT_EQ(p.frame_header, c.header);
        EXPECT_EQ(p.sn, c.sn) << c.header;
        EXPECT_EQ(p.instrument, c.instrument) << c.header;
        EXPECT_EQ(p.frame_length, 10);
    }
}

// Keyword lines set properties instead of adding fields. RSP_ keywords warn that they are not
// supported but still store the name from their last column. A keyword with a line count reads its
// coefficient lines like a field does.
TEST(DefinitionGrammar, PropertyKeywordsAreStored) {
    std::vector<std::string> warnings;
    const Parser p = parse(HEADER + "RATE 4 'Hz' 0 BU 0 NONE\n"
                                    "DATARATE 57600 'bps' 0 BU 0 NONE\n"
                                    "CALTIME start '1617238923.5' 0 BU 0 NONE\n"
                                    "CAL_SPEC_TEMP 21.500 'C' 0 BU 0 NONE\n"
                                    "CAL_DARK_AVER 812.5 'count' 0 BU 0 NONE\n"
                                    "RSP_SPEC_TEMP 1 'C' 0 BU 0 resp.txt\n"
                                    "RSP_DARK_AVER 1 'C' 0 BU 1 dark.txt\n"
                                    "0.1 0.2 0.3 812.5\n"
                                    "THERMAL_RESP 3 '' 0 BU 1 NONE\n"
                                    "1.5 -2 3e-3\n",
                           [&](const std::string& w) { warnings.push_back(w); });
    EXPECT_EQ(p.frame_rate, 4);
    EXPECT_EQ(p.baudrate, 57600);
    // CALTIME stores the quoted text as a number under its id column, here start.
    EXPECT_DOUBLE_EQ(p.calibration_time.at("start"), 1617238923.5);
    EXPECT_EQ(p.calibration_temperature, 21.5);
    EXPECT_EQ(p.calibration_dark_average, 812.5);
    EXPECT_EQ(p.response_temperature, "resp.txt");
    EXPECT_EQ(p.response_dark_average, "dark.txt");
    EXPECT_EQ(p.thermal_response, (std::vector<double>{1.5, -2, 3e-3}));
    EXPECT_EQ(warnings, (std::vector<std::string>{"RSP_SPEC_TEMP not supported",
                                                  "RSP_DARK_AVER not supported"}));
    EXPECT_TRUE(p.type.empty()) << "keyword lines are not fields";
}

// Comment lines, blank lines, leading blanks and trailing # comments are skipped. A field's key
// joins type and id with an underscore unless the id is NONE, and its two coefficient lines "1 2"
// and "3" join into one list.
TEST(DefinitionGrammar, FieldLinesGiveKeysUnitsAndCoefficients) {
    const Parser p = parse(HEADER + "# comment line\n\n"
                                    "   LU 412.35 'uW/cm^2' 2 BU 2 OPTIC2 # trailing comment\n"
                                    "1 2\n"
                                    "3\n"
                                    "PRES NONE 'm' 4 BF 0 COUNT\n");
    EXPECT_EQ(p.type, (std::vector<std::string>{"LU", "PRES"}));
    EXPECT_EQ(p.id, (std::vector<std::string>{"412.35", "NONE"}));
    EXPECT_EQ(p.key, (std::vector<std::string>{"LU_412.35", "PRES"}));
    EXPECT_EQ(p.units, (std::vector<std::string>{"uW/cm^2", "m"}));
    EXPECT_EQ(p.cal_nlines, (std::vector<int>{2, 0}));
    EXPECT_EQ(p.cal_coefs[0], (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(p.cal_coefs[1].empty());
    EXPECT_EQ(p.frame_nfields, 2);
    // 16 bytes are the 10-byte header plus 2 for LU and 4 for PRES. The layout is big-endian, with
    // H for a 2-byte BU and f for a 4-byte BF.
    EXPECT_EQ(p.frame_length, 16);
    EXPECT_EQ(p.frame_fmt.to_string(), ">Hf");
}

// Each data type and length pair maps to one binary layout. ASCII types become fixed-width
// strings, BS and BU take 1, 2 or 4 bytes, BF takes only 4 and BD only 8. Any other pair throws
// ParserTypeError naming both.
TEST(DefinitionGrammar, DataTypesAndLengthsGiveTheBinaryLayout) {
    struct Case {
        std::string code;
        int length;
        std::string layout; // empty: rejected
    };
    const Case cases[] = {{"AS", 5, ">5s"}, {"AI", 3, ">3s"}, {"AF", 8, ">8s"}, {"BS", 1, ">b"},
                          {"BS", 2, ">h"},  {"BS", 4, ">i"},  {"BU", 1, ">B"},  {"BU", 2, ">H"},
                          {"BU", 4, ">I"},  {"BF", 4, ">f"},  {"BD", 8, ">d"},  {"BS", 3, ""},
                          {"BU", 8, ""},    {"BF", 8, ""},    {"BD", 4, ""},    {"XX", 2, ""}};
    for (const Case& c : cases) {
        const std::string text =
            HEADER + "VAL NONE '' " + std::to_string(c.length) + " " + c.code + " 0 COUNT\n";
        if (c.layout.empty()) {
            try {
                parse(text);
                ADD_FAILURE() << c.code << " " << c.length << " accepted";
            } catch (const ParserTypeError& e) {
                EXPECT_EQ(std::string(e.what()), "Unknown byte decoder combination " + c.code +
                                                     " " + std::to_string(c.length));
            }
        } else {
            EXPECT_EQ(parse(text).frame_fmt.to_string(), c.layout) << c.code << " " << c.length;
        }
    }
}

// Each fit type limits the data types it accepts. A refused pair throws a ParserError with the
// listed message, and SPLINE is refused whatever the type.
TEST(DefinitionGrammar, FitTypesAcceptOnlyTheirDataTypes) {
    struct Case {
        std::string fit;
        std::string code;
        std::string error; // empty: accepted
    };
    const Case cases[] = {
        {"NONE", "AS", ""},
        {"COUNT", "BD", ""},
        {"DELIMITER", "AS", ""},
        {"OPTIC1", "AI", ""},
        {"OPTIC1", "BF", "Valid data types for OPTIC1 are BU, BS, and AI."},
        {"DDMMYY", "BU", ""},
        {"DDMMYY", "AS", "Valid data types for OPTIC1 are BU, BS, and AI."},
        {"GPSTIME", "AF", ""},
        {"GPSPOS", "BD", ""},
        {"DDMM", "BU", "Valid data types for DDMM are BF, BD, and AF."},
        {"HHMMSS", "AI", "Valid data types for HHMMSS are BF, BD, and AF."},
        {"OPTIC2", "BU", ""},
        {"OPTIC3", "AS", "All data types are valid with OPTIC3, except AS."},
        {"POW10", "BF", ""},
        {"POLYU", "AI", ""},
        {"POLYF", "AS", "All data types are valid with POLYF, except AS."},
        {"TIME2", "BD", ""},
        {"THERM1", "AS", "All data types are valid with THERM1, except AS."},
        {"GPSHEMI", "AS", ""},
        {"GPSMODE", "AF", "The only valid data type for GPSMODE is AS."},
        {"GPSSTATUS", "BU", "The only valid data type for GPSSTATUS is AS."},
        {"SPLINE", "BU", "Fit type SPLINE not supported."},
    };
    for (const Case& c : cases) {
        // BD needs length 8 to pass the layout check, while every other code in this table accepts
        // 4.
        const int length = c.code == "BD" ? 8 : 4;
        const std::string text =
            HEADER + "VAL NONE '' " + std::to_string(length) + " " + c.code + " 0 " + c.fit + "\n";
        try {
            const Parser p = parse(text);
            EXPECT_EQ(c.error, "") << c.fit << " with " << c.code << " accepted";
            // An accepted pair records its fit type on the single field.
            EXPECT_EQ(p.fit_type.front(), c.fit);
        } catch (const ParserError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.fit << " with " << c.code;
        }
    }
    // The SPLINE refusal has its own exception type, ParserFitError.
    EXPECT_THROW(parse(HEADER + "VAL NONE '' 2 BU 0 SPLINE\n"), ParserFitError);
}

// These are refused with MeridaneInstrumentError messages: an extra column, a missing fit column,
// fewer coefficient lines than announced, a keyword with no columns, and a binary type of length V
// in a variable-length definition.
TEST(DefinitionGrammar, MalformedLinesAreRejected) {
    struct Case {
        std::string text;
        std::string error;
    };
    const Case cases[] = {
        {HEADER + "LU 412 'uW' 2 BU 0 COUNT extra\n", "Cal Incomplete line"},
        {HEADER + "LU 412 'uW' 2 BU 0\n", "Cal Incomplete line"},
        {HEADER + "LU 412 'uW' 2 BU 2 OPTIC2\n1 2\n", "Cal Incomplete line"},
        {"SN\n", "Cal Incomplete line"},
        {VLF_HEADER + "PRES NONE 'm' V BU 0 COUNT\n",
         "Invalid data type BU for variable frame length."},
    };
    for (const Case& c : cases) {
        try {
            parse(c.text);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const MeridaneInstrumentError& e) {
            EXPECT_EQ(std::string(e.what()), c.error) << c.text;
        }
    }
    // Length V in a fixed-length definition and a coefficient that is not a number throw
    // selkora::ValueError instead.
    EXPECT_THROW(parse(HEADER + "LU 412 'uW' V BU 0 COUNT\n"), selkora::ValueError);
    EXPECT_THROW(parse(HEADER + "LU 412 'uW' 2 BU 1 OPTIC2\n1 x\n"), selkora::ValueError);
}

// Delimiter lines give the separator before the next field, with escapes resolved: \t is a tab,
// \x3b and the octal \073 are semicolons, and \x0d\x0a is CR LF.
TEST(DefinitionGrammar, VariableLengthSeparatorsResolveEscapes) {
    const Parser p = parse(VLF_HEADER + "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                        "DATE NONE '' V AI 0 COUNT\n"
                                        "FIELD NONE '\\t' 1 AS 0 DELIMITER\n"
                                        "TIME NONE '' V AF 0 COUNT\n"
                                        "FIELD NONE '\\x3b' 1 AS 0 DELIMITER\n"
                                        "NAME NONE '' V AS 0 COUNT\n"
                                        "FIELD NONE '\\073' 1 AS 0 DELIMITER\n"
                                        "MODE NONE '' 1 AS 0 COUNT\n"
                                        "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n");
    // Each field records the separator before it, and the terminator records its own text, so five
    // fields give five entries.
    EXPECT_EQ(p.field_separator, (std::vector<std::string>{",", "\t", ";", ";", "\r\n"}));
    EXPECT_EQ(p.frame_terminator, "\r\n");
    EXPECT_EQ(p.frame_terminator_bytes, "\r\n");
    EXPECT_EQ(p.key.back(), "TERMINATOR");
    // Fields of length V have no fixed length, while MODE keeps 1 and the terminator keeps 2.
    EXPECT_EQ(p.field_length,
              (std::vector<std::optional<int>>{std::nullopt, std::nullopt, std::nullopt, 1, 2}));
    EXPECT_EQ(p.frame_nfields, 0) << "text definitions leave the field count to their users";
}

// An empty quoted terminator falls back to CR LF. The checksum index counts back from the frame
// end: a 1-byte checksum before a 2-byte terminator starts at -3, and a 2-byte one starts at -4.
TEST(DefinitionGrammar, TerminatorsAndChecksumPosition) {
    const Parser empty_quotes = parse(HEADER + "CHECK SUM '' 1 BU 0 COUNT\n"
                                               "TERMINATOR NONE '' 2 AS 0 DELIMITER\n");
    EXPECT_EQ(empty_quotes.frame_terminator, "\r\n");
    EXPECT_EQ(empty_quotes.check_sum_index, -3);

    const Parser crlf = parse(HEADER + "CHECK SUM '' 2 BU 0 COUNT\n"
                                       "CRLF TERMINATOR '' 2 BU 0 NONE\n");
    EXPECT_EQ(crlf.frame_terminator_bytes, "\r\n");
    EXPECT_EQ(crlf.key.back(), "CRLF_TERMINATOR");
    EXPECT_EQ(crlf.check_sum_index, -4);
    // 14 bytes: the 10-byte header, 2 for the checksum and 2 for CRLF TERMINATOR.
    EXPECT_EQ(crlf.frame_length, 14);

    // In text frames, NMEA CHECKSUM becomes the key CHECK_SUM with data type AI16 and no byte
    // index.
    const Parser nmea = parse(VLF_HEADER + "FIELD NONE ',' 1 AS 0 DELIMITER\n"
                                           "NMEA CHECKSUM '' V AS 0 COUNT\n"
                                           "TERMINATOR NONE '\\r\\n' 2 AS 0 DELIMITER\n");
    EXPECT_EQ(nmea.key.front(), "CHECK_SUM");
    EXPECT_EQ(nmea.data_type.front(), "AI16");
    EXPECT_FALSE(nmea.check_sum_index) << "text frames carry no byte checksum";
}

// LU and Lu with OPTIC3 coefficients form the core group LU. ES with fit NONE is unusable under
// ES_RAW, and INTTIME and TEMP are auxiliary.
TEST(DefinitionGrammar, GroupsSplitCoreUnusableAndAuxiliaryFields) {
    const Parser p = parse(HEADER + "INTTIME LU 'sec' 2 BU 0 COUNT\n"
                                    "LU 412 'uW' 2 BU 1 OPTIC3\n1 2 3 4\n"
                                    "Lu 443 'uW' 2 BU 1 OPTIC3\n5 6 7 8\n"
                                    "ES 412 'uW' 2 BU 0 NONE\n"
                                    "TEMP NONE 'C' 2 BU 0 COUNT\n");
    EXPECT_EQ(p.core_variables, (std::vector<std::size_t>{1, 2}));
    EXPECT_EQ(p.unusable_variables, (std::vector<std::size_t>{3}));
    EXPECT_EQ(p.auxiliary_variables, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(p.core_groupname, "LU");
    EXPECT_EQ(p.unusable_groupname, "ES_RAW");
    // The core matrix is coefficient-major: row k holds coefficient k of every core field. So LU 1
    // 2 3 4 and Lu 5 6 7 8 give {1,5}, {2,6}, {3,7}, {4,8}.
    EXPECT_EQ(*p.core_cal_coefs, (CoefficientMatrix{{1, 5}, {2, 6}, {3, 7}, {4, 8}}));

    // One field with three coefficients gives three rows of one value each.
    const Parser single = parse(HEADER + "LU 412 'uW' 2 BU 1 OPTIC2\n1 2 3\n");
    ASSERT_EQ(single.core_cal_coefs->size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ((*single.core_cal_coefs)[k], std::vector<double>{double(k + 1)});

    // With only LU fields of fit NONE, there is no core group and its name is empty, while the
    // unusable group is LU_RAW.
    const Parser raw_only = parse(HEADER + "LU 412 'uW' 2 BU 0 NONE\nLU 443 'uW' 2 BU 0 NONE\n");
    EXPECT_TRUE(raw_only.core_variables.empty());
    EXPECT_EQ(raw_only.core_groupname, "");
    EXPECT_EQ(raw_only.unusable_groupname, "LU_RAW");
}

// 2048 channels, each with its index as first coefficient, give a 4 by 2048 matrix. The layout
// writes INTTIME and the 2048 channels, all 2-byte BU, as the single run >2049H.
TEST(DefinitionGrammar, CoreMatrixOf2048ChannelsIsCoefficientMajor) {
    std::string text = HEADER + "INTTIME LU 'sec' 2 BU 0 COUNT\n";
    for (int i = 0; i < 2048; ++i)
        text += "LU " + std::to_string(i) + " 'uW' 2 BU 1 OPTIC3\n" + std::to_string(i) +
                " 0.5 1.2 0.128\n";
    const Parser p = parse(text);
    ASSERT_EQ(p.core_cal_coefs->size(), 4u);
    for (const auto& row : *p.core_cal_coefs)
        EXPECT_EQ(row.size(), 2048u);
    EXPECT_EQ((*p.core_cal_coefs)[0][2047], 2047);
    EXPECT_EQ((*p.core_cal_coefs)[3][5], 0.128);
    EXPECT_EQ(p.frame_fmt.to_string(), ">2049H");
}

TEST(DefinitionGrammar, KeywordPrefixWinsOverFieldType) {
    // A field whose type begins with a keyword is read as that keyword.
    const Parser p = parse(HEADER + "RATEX 7 'Hz' 2 BU 0 COUNT\n");
    // RATEX is taken as RATE, so no field is added and its value column sets the rate to 7.
    EXPECT_TRUE(p.type.empty());
    EXPECT_EQ(p.frame_rate, 7);
}

// 15 bytes are the header's 10 plus 2 for LU and 3 for MODE. The lists print in a bracketed,
// quoted form.
TEST(DefinitionGrammar, TextFormSummarisesTheDefinition) {
    const Parser p = parse(HEADER + "LU 412 'uW' 2 BU 0 COUNT\nMODE NONE '' 3 AS 0 NONE\n");
    EXPECT_EQ(p.to_string(), "MRDHPL0042\n"
                             "\tInstrument: MRDHPL\n"
                             "\tSerial number: 42\n"
                             "\tNumber of fields: 2\n"
                             "\tVariable frame length: False\n"
                             "\tFrame length (in bytes): 15\n"
                             "\tVariables type: ['LU', 'MODE']\n"
                             "\tVariables id: ['412', 'NONE']\n"
                             "\tVariables units: ['uW', '']\n"
                             "\tVariables fit type:['COUNT', 'NONE']\n"
                             "\tVariables field length: [2, 3]\n"
                             "\tVariables data type: ['BU', 'AS']\n"
                             "\tVariables frame format: >H3s\n");
}

// Without a length, AS becomes 12-character text. AI and AF map to Int32 and Float32 whatever the
// length, and binary types map by size. BU with 3 bytes throws, and the message joins code and
// length with no blank.
TEST(DefinitionGrammar, ArrayElementTypes) {
    EXPECT_EQ(mrd_dtype_to_np_dtype("AS", std::nullopt), (ArrayType{ArrayElement::Text, 12}));
    EXPECT_EQ(mrd_dtype_to_np_dtype("AS", 4), (ArrayType{ArrayElement::Text, 4}));
    EXPECT_EQ(mrd_dtype_to_np_dtype("AI", 7).element, ArrayElement::Int32);
    EXPECT_EQ(mrd_dtype_to_np_dtype("AF", 7).element, ArrayElement::Float32);
    EXPECT_EQ(mrd_dtype_to_np_dtype("BU", 2).element, ArrayElement::UInt16);
    EXPECT_EQ(mrd_dtype_to_np_dtype("BS", 4).element, ArrayElement::Int32);
    EXPECT_EQ(mrd_dtype_to_np_dtype("BD", 8).element, ArrayElement::Float64);
    try {
        mrd_dtype_to_np_dtype("BU", 3);
        ADD_FAILURE();
    } catch (const ParserTypeError& e) {
        EXPECT_STREQ(e.what(), "Unknown format decoder BU3");
    }
}

// Constructing from a path reads the file at once, so a missing file throws selkora::IoError.
TEST(DefinitionGrammar, MissingFileIsAnIoError) {
    EXPECT_THROW(Parser("/nonexistent/def.cal"), selkora::IoError);
}

} // namespace
} // namespace meridane
