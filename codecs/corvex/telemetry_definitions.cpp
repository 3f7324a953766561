/*
 * Builds three meridane parsers by adding fields in frame order. The text and binary spectrum
 * frames share one table of 21 auxiliary fields, followed by 2048 LU channels and a checksum. The
 * irradiance sensor's frame is defined field by field. Each builder sets header and length, adds
 * fields, then calls complete(); assignments made after complete() override whatever it left. The
 * text form pushes one separator per field before adding that field, so the two lists stay
 * aligned.
 */
#include "codecs/corvex/telemetry_definitions.h"

#include "common/errors.h"

#include <array>
#include <cstdio>
#include <string>

namespace corvex {
namespace {

// Header length in characters, also assigned as each parser's frame_length before fields are
// added.
constexpr int HEADER_LENGTH = 10;

// One auxiliary field of a spectrum frame, as both frame forms carry it.
struct AuxiliaryField {
    const char* type;
    const char* id; // "NONE" when the key is the type alone
    const char* units;
    // text_code is the field's code in the text form; binary_code and binary_length give it in the
    // binary form, and the text form passes no length.
    const char* text_code;
    const char* binary_code;
    int binary_length;
    const char* fit;
};

// The fields before the channels, in frame order. The binary form declares SUNAZIMUTH and
// HEADING unsigned, as the instrument writes them.
constexpr std::array<AuxiliaryField, 21> SPECTRUM_AUXILIARY{{
    {"DATEFIELD", "NONE", "YYYYDDD", "AI", "BS", 4, "COUNT"},
    {"TIMEFIELD", "NONE", "HH.hhhhhh", "AF", "BD", 8, "COUNT"},
    {"SIDE", "NONE", "", "AI", "BU", 2, "COUNT"},
    {"SAMPLE", "NONE", "", "AI", "BU", 2, "COUNT"},
    {"INTTIME", "LU", "sec", "AI", "BU", 2, "COUNT"},
    {"DARK", "AVE", "", "AI", "BU", 2, "COUNT"},
    {"DARK", "SDV", "", "AI", "BU", 2, "COUNT"},
    {"SHIFTUP", "NONE", "", "AI", "BU", 2, "COUNT"},
    {"TEMP", "SPEC", "c", "AI", "BS", 2, "POLYU"},
    {"PRES", "NONE", "m", "AI", "BS", 4, "POLYU"},
    {"PT", "COUNT", "", "AI", "BS", 4, "COUNT"},
    {"PT", "DURAT", "", "AI", "BU", 4, "COUNT"},
    {"PP", "COUNT", "", "AI", "BS", 4, "COUNT"},
    {"PP", "DURAT", "", "AI", "BU", 4, "COUNT"},
    {"SUNAZIMUTH", "NONE", "degree", "AI", "BU", 2, "POLYU"},
    {"HEADING", "NONE", "degree", "AI", "BU", 2, "POLYU"},
    {"TILT", "Y", "degree", "AI", "BS", 2, "POLYU"},
    {"TILT", "X", "degree", "AI", "BS", 2, "POLYU"},
    {"OTHER_TILT", "Y", "degree", "AI", "BS", 2, "POLYU"},
    {"OTHER_TILT", "X", "degree", "AI", "BS", 2, "POLYU"},
    {"TAG", "NONE", "", "AS", "BU", 4, "COUNT"},
}};

// Units of every spectral channel in both forms.
constexpr const char* LU_UNITS = "uW/cm^2/nm/sr";

// Without a registration the ids are the channel numbers; with one, each id is the wavelength to
// two decimals, so 412.3 becomes 412.30.
std::vector<std::string> channel_ids(const std::optional<std::vector<double>>& registration) {
    std::vector<std::string> ids;
    ids.reserve(CORVEX_CHANNELS);
    if (!registration) {
        for (int i = 0; i < CORVEX_CHANNELS; ++i)
            ids.push_back(std::to_string(i));
        return ids;
    }
    if (registration->size() != static_cast<std::size_t>(CORVEX_CHANNELS))
        throw selkora::ValueError("Unexpected pixel registration length, expected 2048.");
    for (const double wavelength : *registration) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", wavelength);
        ids.emplace_back(text);
    }
    return ids;
}

} // namespace

meridane::Parser
corvex_telemetry_definition(const std::optional<std::vector<double>>& pixel_registration) {
    // The 21 auxiliary fields, 2048 channels and the checksum make the 2070 of
    // CORVEX_FRAME_NFIELDS; the terminator field is one more.
    const std::vector<std::string> ids = channel_ids(pixel_registration);
    meridane::Parser parser;
    parser.frame_header = "MRDY";
    parser.frame_header_length = HEADER_LENGTH;
    parser.frame_length = HEADER_LENGTH;
    // Text fields vary in width, so the frame length is not fixed.
    parser.variable_frame_length = true;
    for (const auto& field : SPECTRUM_AUXILIARY) {
        parser.field_separator.emplace_back(",");
        parser.add_field(field.type, field.id, field.units, std::nullopt, field.text_code,
                         field.fit);
    }
    for (const auto& id : ids) {
        parser.field_separator.emplace_back(",");
        parser.add_field("LU", id, LU_UNITS, std::nullopt, "AI", "OPTIC3");
    }
    parser.field_separator.emplace_back(",");
    parser.add_field("CHECK", "SUM", "", std::nullopt, "AI", "COUNT");
    parser.frame_terminator = "\r\n";
    parser.frame_terminator_bytes = "\r\n";
    // The terminator's separator is CR LF rather than a comma.
    parser.field_separator.emplace_back("\r\n");
    parser.add_field("TERMINATOR", "NONE", "\r\n", 2, "AS", "DELIMITER");
    parser.complete();
    // Assigned after complete(), so the count holds 2070, terminator excluded, whatever complete()
    // set.
    parser.frame_nfields = CORVEX_FRAME_NFIELDS;
    return parser;
}

// The 21 auxiliary fields take 62 bytes, the 2048 channels 4096 and the checksum 1; with the
// 10-byte header that makes 4169, CORVEX_BINARY_FRAME_LENGTH. No separators or terminator are
// defined.
meridane::Parser corvex_binary_telemetry_definition() {
    meridane::Parser parser;
    parser.frame_header = "MRDX";
    parser.frame_header_length = HEADER_LENGTH;
    parser.frame_length = HEADER_LENGTH;
    for (const auto& field : SPECTRUM_AUXILIARY)
        parser.add_field(field.type, field.id, field.units, field.binary_length, field.binary_code,
                         field.fit);
    for (int i = 0; i < CORVEX_CHANNELS; ++i)
        parser.add_field("LU", std::to_string(i), LU_UNITS, 2, "BU", "OPTIC3");
    parser.add_field("CHECK", "SUM", "", 1, "BU", "COUNT");
    parser.complete();
    return parser;
}

// Header 10, timer 10, delay 2, four channels of 4, VS 2, TEMP 2, counter 1, checksum 1 and CRLF 2
// make the 46 bytes of QUILLET_FRAME_LENGTH.
meridane::Parser quillet_telemetry_definition() {
    meridane::Parser parser;
    parser.frame_header = "MRDDI4";
    parser.frame_header_length = HEADER_LENGTH;
    parser.frame_length = HEADER_LENGTH;
    parser.add_field("TIMER", "NONE", "", 10, "AF", "COUNT");
    parser.add_field("DELAY", "SAMPLE", "", 2, "BS", "COUNT");
    for (int i = 0; i < 4; ++i)
        parser.add_field("E?", std::to_string(i), "", 4, "BU", "OPTIC2");
    parser.add_field("VS", "NONE", "", 2, "BU", "POLYU");
    parser.add_field("TEMP", "PCB", "", 2, "BU", "POLYU");
    parser.add_field("FRAME", "COUNTER", "", 1, "BU", "COUNT");
    parser.add_field("CHECK", "SUM", "", 1, "BU", "COUNT");
    parser.add_field("CRLF", "TERMINATOR", "", 2, "BU", "NONE");
    parser.frame_terminator = "\r\n";
    parser.frame_terminator_bytes = "\r\n";
    parser.complete();
    // "E?" is not one of the codec's spectral types, yet its four channels are this sensor's
    // spectrum: they form the core group.
    parser.core_variables.clear();
    parser.auxiliary_variables.clear();
    // Each index of parser.type goes to exactly one group, chosen by whether its type is E?.
    for (std::size_t i = 0; i < parser.type.size(); ++i)
        (parser.type[i] == "E?" ? parser.core_variables : parser.auxiliary_variables).push_back(i);
    parser.core_groupname = "E?";
    parser.core_cal_coefs = meridane::CoefficientMatrix{};
    return parser;
}

} // namespace corvex
