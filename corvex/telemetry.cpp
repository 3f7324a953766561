// The definitions the library knows without calibration files.
#include "codecs/corvex/telemetry_definitions.h"
#include "common/errors.h"
#include "corvex/corvex.h"

namespace corvex {
namespace {

constexpr const char* UNSUPPORTED_FORMAT = "Unsupported telemetry definition format.";

// The instrument's internal memory holds bare frames: no header, no separators.
meridane::Parser lu_memory_layout() {
    // Builds the layout field by field: CORVEX_CHANNELS two-byte Lu channels, then 23 fixed
    // auxiliary fields.
    meridane::Parser p;
    for (int i = 0; i < CORVEX_CHANNELS; ++i)
        p.add_field("LU", std::to_string(i), "", 2, "BU", "OPTIC3");
    const struct {
        const char* type;
        const char* id;
        const char* code;
        int length;
    } fields[] = {
        {"TIME", "SEC", "BU", 4},     {"TIME", "USEC", "BU", 4},       {"INTTIME", "LU", "BU", 2},
        {"SAMPLE", "NONE", "BU", 2},  {"DARK", "AVE", "BU", 2},        {"DARK", "SDV", "BU", 2},
        {"SHIFTUP", "NONE", "BS", 2}, {"TEMP", "SPEC", "BS", 2},       {"PRES", "NONE", "BS", 4},
        {"PT", "COUNT", "BS", 4},     {"PT", "DURAT", "BU", 4},        {"PP", "COUNT", "BS", 4},
        {"PP", "DURAT", "BU", 4},     {"SUNAZIMUTH", "NONE", "BU", 2}, {"HEADING", "NONE", "BU", 2},
        {"TILT", "Y", "BS", 2},       {"TILT", "X", "BS", 2},          {"OTHER_TILT", "Y", "BS", 2},
        {"OTHER_TILT", "X", "BS", 2}, {"TAG", "NONE", "BU", 4},        {"SIDE", "NONE", "BU", 2},
        {"SPEC", "MIN", "BU", 2},     {"SPEC", "MAX", "BU", 2},
    };
    for (const auto& f : fields)
        p.add_field(f.type, f.id, "", f.length, f.code, "COUNT");
    p.complete();
    // A last reserved 16-bit word completes each frame; it carries nothing.
    p.frame_length += 2;
    return p;
}

meridane::Parser irradiance_memory_layout() {
    // Four four-byte channels are followed by a seconds and microseconds time pair, and
    // group_as_core then groups the E? channels as core.
    meridane::Parser p;
    for (int i = 0; i < 4; ++i)
        p.add_field("E?", std::to_string(i), "", 4, "BU", "OPTIC2");
    p.add_field("TIME", "SEC", "", 4, "BU", "COUNT");
    p.add_field("TIME", "USEC", "", 4, "BU", "COUNT");
    p.complete();
    group_as_core(p, "E?");
    return p;
}

} // namespace

// For "meridane", the binary definition is copied under MRDX and the text one under MRDY for each
// of LZ, DZ and CZ, plus MRDDI4. Each map entry is its own copy, so setting its frame_header to
// its key touches only that entry. "internal" gives the header-less memory layouts keyed by group;
// any other format throws.
std::map<std::string, meridane::Parser> Corvex::telemetry_definition(const std::string& format) {
    std::map<std::string, meridane::Parser> definitions;
    if (format == "meridane") {
        const meridane::Parser binary = corvex_binary_telemetry_definition();
        const meridane::Parser text = corvex_telemetry_definition();
        for (const char* kind : {"LZ", "DZ", "CZ"}) {
            definitions["MRDX" + std::string(kind)] = binary;
            definitions["MRDY" + std::string(kind)] = text;
        }
        definitions["MRDDI4"] = quillet_telemetry_definition();
        for (auto& [key, definition] : definitions)
            definition.frame_header = key;
        return definitions;
    }
    if (format == "internal") {
        definitions["LU"] = lu_memory_layout();
        definitions["E?"] = irradiance_memory_layout();
        return definitions;
    }
    throw selkora::ValueError(UNSUPPORTED_FORMAT);
}

const std::map<std::string, meridane::Parser>&
Corvex::shared_telemetry_definition(const std::string& format) {
    // Both maps are built once, as function-local statics, on the first call, whichever format is
    // asked and even for an unsupported one. The returned references remain valid for the rest of
    // the program.
    static const auto meridane_definitions = telemetry_definition("meridane");
    static const auto internal_layouts = telemetry_definition("internal");
    if (format == "meridane")
        return meridane_definitions;
    if (format == "internal")
        return internal_layouts;
    throw selkora::ValueError(UNSUPPORTED_FORMAT);
}

} // namespace corvex
