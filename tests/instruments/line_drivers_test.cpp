// The DATAQ, NMEA and TaraTSG drivers on scripted lines.
#include "instruments/dataq.h"
#include "instruments/nmea.h"
#include "instruments/taratsg.h"

#include "common/errors.h"
#include "scripted_interface.h"
#include "signal_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using namespace selkora;

namespace {

// Fields every driver setup in this file receives; only the module name differs between drivers.
Map common_cfg(const std::string& module) {
    return Map{{"model", "M"},       {"serial_number", "1"}, {"module", module},
               {"log_path", "/tmp"}, {"log_raw", false},     {"log_products", true}};
}

// Enables channels 0 and 2. Equations address channels one-based, so c[1] is channel 0 and c[3] is
// channel 2, while c[2] names the disabled channel 1 and leaves "ratio" dividing by a channel that
// is never read.
Map dataq_cfg() {
    Map cfg = common_cfg("dataq");
    cfg["channels_enabled"] = List{0, 2};
    cfg["channels_names"] = List{"pH probe ", "", "", "", "", "", "", ""};
    cfg["variable_names"] = List{"twice", "ratio"};
    cfg["variable_units"] = List{"V", "1"};
    cfg["variable_precision"] = List{"%.2f", "%.4f"};
    cfg["variable_equations"] = List{"c[1]*2", "c[3] / c[2]"};
    return cfg;
}

// Builds the driver with unit id "u1" and runs setup on the same settings, so ValueErrors thrown
// at setup leave this helper.
template <typename Driver> std::unique_ptr<Driver> make(InstrumentSignals& signal, const Map& cfg) {
    auto driver = std::make_unique<Driver>("u1", cfg, signal);
    driver->setup(cfg);
    return driver;
}

// Only reaches the protected interface_ member, so a test can hand the driver a scripted line
// before open.
template <typename Driver> class Scripted : public Driver {
public:
    using Driver::Driver;
    void use_interface(std::unique_ptr<Interface> interface) {
        this->interface_ = std::move(interface);
    }
};

// Returns the ValueError text from building a DATAQ with cfg, or "accepted" when setup passes; any
// other exception type goes on to the test.
std::string setup_error(const Map& cfg) {
    InstrumentSignals signal;
    try {
        make<DATAQ>(signal, cfg);
    } catch (const ValueError& e) {
        return e.what();
    }
    return "accepted";
}

// Converts each parsed cell with as_double, so NaN cells can be checked with std::isnan.
std::vector<double> doubles(const List& row) {
    std::vector<double> values;
    for (const auto& v : row)
        values.push_back(v.as_double());
    return values;
}

} // namespace

TEST(DATAQ, NamesChannelColumnsInFrontOfTheEquationVariables) {
    InstrumentSignals signal;
    const auto dataq = make<DATAQ>(signal, dataq_cfg());
    EXPECT_EQ(dataq->channels_enabled(), (std::vector<int>{0, 2}));
    // Each enabled channel adds its own one-based variable in front of the configured equations:
    // channels {0, 2} give "c[1]" and "c[3]", then the two equations.
    EXPECT_EQ(dataq->variable_equations(),
              (std::vector<std::string>{"c[1]", "c[3]", "c[1]*2", "c[3] / c[2]"}));
    // A column name is "C" plus the one-based channel, then the channel name with spaces and
    // commas turned into underscores: "a, b c" becomes "a__b_c", and an empty name adds nothing.
    EXPECT_EQ(dataq_channel_columns({0, 2, 5}, {"pH probe", "", "", "", "", "a, b c"}),
              (std::vector<std::string>{"C1_pH_probe", "C3", "C6_a__b_c"}));
    // A channel past the end of the names list gets the bare column name.
    EXPECT_EQ(dataq_channel_columns({7}, {"short list"}), (std::vector<std::string>{"C8"}));
    EXPECT_EQ(dataq->default_serial_baudrate, 115200);
}

TEST(DATAQ, ParsesVoltagesIntoChannelsAndEquations) {
    InstrumentSignals signal;
    const auto dataq = make<DATAQ>(signal, dataq_cfg());
    // "1.5,0.3" fills c[1] and c[3]. "twice" is 1.5 * 2 = 3.0, and "ratio" is 0.3 divided by the
    // unread c[2], which is NaN.
    const auto row = doubles(dataq->parse("1.5,0.3"));
    ASSERT_EQ(row.size(), 4U);
    EXPECT_EQ(row[0], 1.5);
    EXPECT_EQ(row[1], 0.3);
    EXPECT_EQ(row[2], 3.0);
    EXPECT_TRUE(std::isnan(row[3])); // c[2] is not enabled
    // A short line leaves channels NaN, extra values are ignored, a non-number fails.
    const auto short_row = doubles(dataq->parse("1.5"));
    EXPECT_TRUE(std::isnan(short_row[1]));
    // Spaces around values are trimmed, and the two values beyond the enabled channels are
    // dropped.
    EXPECT_EQ(doubles(dataq->parse(" 1.0 , -2.0 ,9,9"))[1], -2.0);
    EXPECT_THROW(dataq->parse("1.5,volts"), ValueError);
}

TEST(DATAQ, RefusesBadChannelsAndEquationsAtSetup) {
    Map no_channels = dataq_cfg();
    no_channels.erase("channels_enabled");
    EXPECT_EQ(setup_error(no_channels), "Missing field channels enabled");
    // Channel 8 past the eight named channels, the repeated 1, the negative channel and the text
    // are each refused with a message containing "in channels enabled.".
    for (const List& channels : {List{0, 8}, List{1, 1}, List{-1}, List{"x"}}) {
        Map cfg = dataq_cfg();
        cfg["channels_enabled"] = channels;
        EXPECT_NE(setup_error(cfg).find("in channels enabled."), std::string::npos);
    }
    Map cfg = dataq_cfg();
    // The second equation "1" is valid; the error names only the first, which is refused for using
    // "^".
    cfg["variable_equations"] = List{"c[1]^2", "1"};
    EXPECT_EQ(setup_error(cfg),
              "Invalid equation 'c[1]^2': unsupported operator '^': use ** for power");
    // Lists holding one empty text count as absent: the channels alone.
    Map channels_only = dataq_cfg();
    for (const char* key :
         {"variable_names", "variable_units", "variable_precision", "variable_equations"})
        channels_only[key] = List{""};
    InstrumentSignals signal;
    // Once every equation list is blank, only the two channel variables remain.
    EXPECT_EQ(make<DATAQ>(signal, channels_only)->variable_equations().size(), 2U);
}

TEST(DATAQ, ConfiguresTheModuleAndStopsItAtClose) {
    InstrumentSignals signal;
    FakeClock clock;
    const Map cfg = dataq_cfg();
    Scripted<DATAQ> dataq("u1", cfg, signal);
    dataq.setup(cfg);
    // The module echoes each command, then the line stays silent until the operator closes.
    std::deque<ScriptStep> script;
    // The module answers each setup command with its echo, in the order the driver sends them.
    for (const char* echo :
         {"eol 0\r", "stop\r", "encode 1\r", "ps 0\r", "slist 0 0\r", "slist 1 2\r", "filter 0 1\r",
          "filter 1 1\r", "srate 3000\r", "dec 512\r", "deca 10\r"})
        script.push_back({echo, 0});
    // A thousand empty reads keep the line open, with no data, until the test closes the driver.
    script.insert(script.end(), 1000, ScriptStep{"", 0});
    auto scripted = std::make_unique<ScriptedInterface>(clock, script, 0.005);
    ScriptedInterface& line = *scripted;
    dataq.use_interface(std::move(scripted));
    dataq.open({});
    // Waits up to 20 s for twelve writes: the eleven setup commands plus "start". close then adds
    // "stop", which makes thirteen.
    for (int i = 0; i < 2000 && line.written().size() < 12; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    dataq.close();
    EXPECT_EQ(line.written(), (std::vector<std::string>{
                                  "eol 0\r", "stop\r", "encode 1\r", "ps 0\r", "slist 0 0\r",
                                  "slist 1 2\r", "filter 0 1\r", "filter 1 1\r", "srate 3000\r",
                                  "dec 512\r", "deca 10\r", "start\r", "stop\r"}));
}

TEST(TaraTSG, ReadsFiveFieldsWithOrWithoutNames) {
    InstrumentSignals signal;
    Recorder recorder(signal);
    const auto tsg = make<TaraTSG>(signal, common_cfg("taratsg"));
    EXPECT_EQ(doubles(tsg->parse("t1= 12.3456, c1= 4.12345, s= 35.1234, sv= 1500.123, t2= 12.5")),
              (std::vector<double>{12.3456, 4.12345, 35.1234, 1500.123, 12.5}));
    // Named "t1= ..." fields and plain comma-separated values give the same five numbers; a sixth
    // value is dropped.
    EXPECT_EQ(doubles(tsg->parse("1,2,3,4,5,6")), (std::vector<double>{1, 2, 3, 4, 5}));
    // "=" rule: the number between the first "=" and the next one.
    EXPECT_EQ(doubles(tsg->parse("a=1=junk,2"))[0], 1);
    const auto three = doubles(tsg->parse("t1= 1.0, c1= 2.0, s= 3.0"));
    // Fewer than five fields leave the missing ones NaN, while a field that is not a number
    // throws.
    EXPECT_TRUE(std::isnan(three[3]) && std::isnan(three[4]));
    EXPECT_THROW(tsg->parse("t1= warm, c1= 2.0"), ValueError);
    tsg->handle_data(tsg->parse("1,2,3,4,5"), 0);
    ASSERT_EQ(recorder.aux_data.size(), 1U);
    // The auxiliary display gets four of the five fields in the order 1, 5, 2, 3, that is t1, t2,
    // c1 and s, each as %.4f text.
    EXPECT_EQ(recorder.aux_data[0], (List{"1.0000", "5.0000", "2.0000", "3.0000"}));
}

TEST(NMEA, GivesTheRowsOfTheFixtureSentences) {
    std::ifstream expected_file(SELKORA_FIXTURES "/nmea/expected.tsv");
    // Opened in binary so the CR LF separators reach the split below unchanged.
    std::ifstream sentences(SELKORA_FIXTURES "/nmea/sentences.nmea", std::ios::binary);
    ASSERT_TRUE(expected_file && sentences);
    // getline drops a trailing empty field, so a line ending in a tab gets one back; this keeps
    // each row as long as the header.
    const auto split = [](const std::string& line) {
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');)
            fields.push_back(field);
        if (!line.empty() && line.back() == '\t')
            fields.emplace_back();
        return fields;
    };
    std::string header;
    std::getline(expected_file, header);
    List names, types;
    // Each header column is "name:type". The part before the colon names the variable and the rest
    // gives its type.
    for (const auto& column : split(header)) {
        names.push_back(column.substr(0, column.find(':')));
        types.push_back(column.substr(column.find(':') + 1));
    }
    Map cfg = common_cfg("nmea");
    cfg["variable_names"] = names;
    cfg["variable_types"] = types;
    // One empty unit and one "%s" precision per variable, so every list has the same length as the
    // names.
    cfg["variable_units"] = List(names.size(), Value(""));
    cfg["variable_precision"] = List(names.size(), Value("%s"));
    InstrumentSignals signal;
    const auto driver = make<NMEA>(signal, cfg);

    std::stringstream all;
    all << sentences.rdbuf();
    const std::string text = all.str();
    std::size_t start = 0;
    // Each expected row pairs with the next CR LF line of the sentence file. A row reading
    // "corrupted" means parsing that sentence must throw.
    for (std::string expected; std::getline(expected_file, expected);) {
        const std::size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos);
        const std::string line = text.substr(start, end - start);
        start = end + 2;
        SCOPED_TRACE(line);
        if (expected == "corrupted") {
            EXPECT_THROW(driver->parse(line), ValueError);
            continue;
        }
        const List row = driver->parse(line);
        const auto values = split(expected);
        ASSERT_EQ(row.size(), values.size());
        // Cells are compared by their declared type: "str" as text, "nan" with isnan, "int"
        // exactly, and any other type with EXPECT_DOUBLE_EQ.
        for (std::size_t i = 0; i < row.size(); ++i) {
            SCOPED_TRACE(names[i].as_text());
            if (types[i].as_text() == "str")
                EXPECT_EQ(row[i].as_text(), values[i]);
            else if (values[i] == "nan")
                EXPECT_TRUE(std::isnan(row[i].as_double()));
            else if (types[i].as_text() == "int")
                EXPECT_EQ(row[i].as_int(), std::stoll(values[i]));
            else
                EXPECT_DOUBLE_EQ(row[i].as_double(), std::stod(values[i]));
        }
    }
}

TEST(NMEA, PlotsOnlyNumericVariablesAndRefusesOtherTypes) {
    Map cfg = common_cfg("nmea");
    cfg["variable_names"] = List{"timestamp", "heading"};
    cfg["variable_types"] = List{"str", "float"};
    cfg["variable_units"] = List{"", "deg"};
    cfg["variable_precision"] = List{"%s", "%.2f"};
    InstrumentSignals signal;
    Recorder recorder(signal);
    const auto driver = make<NMEA>(signal, cfg);
    // Only the "float" variable is offered for the time-series plot; the "str" timestamp is left
    // out.
    EXPECT_EQ(driver->widget_active_timeseries_variables_selected,
              std::vector<std::string>{"heading"});
    driver->handle_data(driver->parse("$HEHDT,274.07,T*19"), 0);
    ASSERT_EQ(recorder.ts_data.size(), 1U);
    // The time series carries heading alone, 274.07 from the HDT sentence.
    EXPECT_EQ(recorder.ts_data[0], std::vector<double>{274.07});

    cfg["variable_types"] = List{"str", "double"};
    // The type "double" passes setup and is refused only when a sentence is parsed.
    const auto odd = make<NMEA>(signal, cfg);
    try {
        odd->parse("$HEHDT,274.07,T*19");
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Variable type not supported.");
    }
}
