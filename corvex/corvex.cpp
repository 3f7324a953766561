/*
 * Builds Corvex instrument descriptions from a parameter map or from a calibration package's
 * Properties.txt, both through CorvexParameters and one constructor. The constructor derives the
 * calibration header names for the two radiance heads and the optional crn head from their
 * serials. It loads the calibration only when asked to and when a path is known. get_parameters
 * returns the keys from_parameters reads, so an instrument can be rebuilt from its own output.
 */
#include "corvex/corvex.h"

#include "codecs/meridane/sip_archive.h"
#include "common/number_text.h"
#include "corvex/errors.h"

#include <cstdio>
#include <fstream>

namespace corvex {
namespace {

// Zero-pads to at least four digits: 42 gives "0042", while 12345 stays "12345" because the width
// is only a minimum.
std::string four_digits(int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", serial);
    return text;
}

// Trims only space, tab, CR and LF; the file is read in binary mode, so the CR of a CRLF line is
// removed here.
std::string_view strip(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Any unparsable value rejects the whole file with the same message, whichever key it belongs to.
int integer_property(std::string_view value) {
    const auto number = selkora::parse_int(value);
    if (!number)
        throw selkora::ValueError("Invalid Properties.txt");
    return static_cast<int>(*number);
}

double number_property(std::string_view value) {
    const auto number = selkora::parse_double(value);
    if (!number)
        throw selkora::ValueError("Invalid Properties.txt");
    return *number;
}

// The first four keys are accepted and ignored. A repeated key keeps its last value, and a key
// absent from the file leaves the field as CorvexParameters initializes it. Any other key throws.
void apply_property(CorvexParameters& p, std::string_view key, std::string_view value) {
    if (key == "NAME" || key == "BAUDRATE" || key == "SPCPRTSN" || key == "SPCSBDSN")
        return;
    if (key == "SERIALNO")
        p.sn = integer_property(value);
    else if (key == "FRMPRTSN")
        p.prt_head_sn = integer_property(value);
    else if (key == "FRMSBSSN")
        p.stb_head_sn = integer_property(value);
    else if (key == "QUILLET4SN")
        p.crn_head_sn = integer_property(value);
    else if (key == "PRESTARE")
        p.pres_tare = number_property(value);
    else if (key == "PITCHOFFSET")
        p.pitch_offset = number_property(value);
    else if (key == "ROLLOFFSET")
        p.roll_offset = number_property(value);
    else if (key == "HDGOFFSET")
        p.heading_offset = number_property(value);
    else if (key == "QUILLET4VDIST")
        p.ex_voffset = number_property(value);
    else if (key == "LUVDIST")
        p.lu_voffset = number_property(value);
    else if (key == "LUHDIST")
        p.lu_hoffset = number_property(value);
    else if (key == "CXPRESSDIST")
        p.pres_voffset = number_property(value);
    else if (key == "VELPRESVDIST")
        p.velmar_pres_voffset = number_property(value);
    else
        throw selkora::ValueError("Unexpected key in Properties.txt: " + std::string(key));
}

// The folder of the calibration package and its Properties.txt.
std::pair<std::filesystem::path, std::filesystem::path>
locate_properties(const std::filesystem::path& path) {
    namespace fs = std::filesystem;
    // Three layouts are accepted: a folder holding Properties.txt, or a .sip archive whose
    // extracted members are searched for the first file of that name. Any other file must have its
    // unpacked folder beside it under the file's stem; for example, /cal/pkg.zip is looked up as
    // /cal/pkg/Properties.txt.
    if (fs::is_directory(path)) {
        const fs::path file = path / "Properties.txt";
        if (!fs::is_regular_file(file))
            throw FileNotFoundError("Properties.txt not found in calibration directory.");
        return {path, file};
    }
    if (!fs::exists(path))
        throw FileNotFoundError("File not found: " + path.string() + ".");
    if (path.extension() == ".sip") {
        for (const auto& member : meridane::extract_archive(path))
            if (member.filename() == "Properties.txt")
                return {member.parent_path(), member};
        throw FileNotFoundError("Properties.txt not found in sip calibration files.");
    }
    const fs::path folder = path.parent_path() / path.stem();
    const fs::path file = folder / "Properties.txt";
    if (!fs::is_regular_file(file))
        throw FileNotFoundError("Properties.txt not found in calibration directory.");
    return {folder, file};
}

} // namespace

Corvex::Corvex(const CorvexParameters& p, meridane::WarningHandler warn)
    : meridane::Instrument(std::move(warn)), sn(p.sn), prt_head_sn(p.prt_head_sn),
      stb_head_sn(p.stb_head_sn), crn_head_sn(p.crn_head_sn), lu_voffset(p.lu_voffset),
      lu_hoffset(p.lu_hoffset), pres_voffset(p.pres_voffset), ex_voffset(p.ex_voffset),
      velmar_pres_voffset(p.velmar_pres_voffset), pres_tare(p.pres_tare),
      pitch_offset(p.pitch_offset), roll_offset(p.roll_offset), heading_offset(p.heading_offset),
      path_to_cal(p.filename), anc_folder(anc_directory()) {
    // Header names use the head serial padded to four digits, so prt serial 7 gives MRD__Z0007.
    // The crn entry is always present and holds nullopt when there is no crn head, which lets
    // crn_head_type call at safely.
    map_cal["prt"] = "MRD__Z" + four_digits(prt_head_sn);
    map_cal["stb"] = "MRD__Z" + four_digits(stb_head_sn);
    map_cal["crn"] = crn_head_sn ? std::optional<std::string>("MRDDI4" + four_digits(*crn_head_sn))
                                 : std::nullopt;
    // Calibration is read only when requested and when a calibration path is set.
    if (p.load_cal && path_to_cal)
        read_calibration();
}

Corvex Corvex::from_parameters(const selkora::Map& parameters, bool load_cal,
                               meridane::WarningHandler warn) {
    CorvexParameters p;
    // The three serials are required and read with at; the other keys are optional, and a missing
    // or null value leaves the CorvexParameters default.
    p.sn = static_cast<int>(parameters.at("sn").as_int());
    p.prt_head_sn = static_cast<int>(parameters.at("prt_head_sn").as_int());
    p.stb_head_sn = static_cast<int>(parameters.at("stb_head_sn").as_int());
    if (const auto* crn = parameters.find("crn_head_sn"); crn && !crn->is_null())
        p.crn_head_sn = static_cast<int>(crn->as_int());
    const auto number = [&](const char* key, double& into) {
        if (const auto* v = parameters.find(key); v && !v->is_null())
            into = v->as_double();
    };
    number("lu_voffset", p.lu_voffset);
    number("lu_hoffset", p.lu_hoffset);
    number("pres_voffset", p.pres_voffset);
    number("ex_voffset", p.ex_voffset);
    number("velmar_pres_voffset", p.velmar_pres_voffset);
    number("pres_tare", p.pres_tare);
    number("pitch_offset", p.pitch_offset);
    number("roll_offset", p.roll_offset);
    number("heading_offset", p.heading_offset);
    if (const auto* f = parameters.find("filename"); f && !f->is_null())
        p.filename = f->as_text();
    p.load_cal = load_cal;
    return Corvex(p, std::move(warn));
}

Corvex Corvex::from_cal_properties(const std::filesystem::path& path, bool load_cal,
                                   meridane::WarningHandler warn) {
    const auto [folder, file] = locate_properties(path);
    std::ifstream in(file, std::ios::binary);
    CorvexParameters p;
    std::string line;
    // Each non-blank line needs exactly one '=': "SERIALNO = 5\r" gives key SERIALNO and value 5
    // after stripping, and a second '=' rejects the file.
    while (std::getline(in, line)) {
        if (strip(line).empty())
            continue;
        const std::size_t equals = line.find('=');
        if (equals == std::string::npos || line.find('=', equals + 1) != std::string::npos)
            throw selkora::ValueError("Invalid Properties.txt");
        apply_property(p, strip(std::string_view(line).substr(0, equals)),
                       strip(std::string_view(line).substr(equals + 1)));
    }
    // filename becomes the package folder; for a .sip, that is the folder its Properties.txt was
    // extracted into, not the archive.
    p.filename = folder;
    p.load_cal = load_cal;
    return Corvex(p, std::move(warn));
}

// Matches a header naming either radiance head by "Z" and its padded serial; stb serial 123 finds
// Z0123 anywhere in the header.
bool Corvex::is_lu_cal(std::string_view header) const {
    return header.find("Z" + four_digits(prt_head_sn)) != std::string_view::npos ||
           header.find("Z" + four_digits(stb_head_sn)) != std::string_view::npos;
}

// Returns the crn parser's core group name, or "E?" when there is no crn head, no such parser in
// the calibration, or an empty group name.
std::string Corvex::crn_head_type() const {
    const auto& header = map_cal.at("crn");
    if (header)
        if (const meridane::Parser* definition = cal().find(*header);
            definition && !definition->core_groupname.empty())
            return definition->core_groupname;
    return "E?";
}

// For example "<Corvex 5: <prt 0007>, <stb 0008>, <crn 0012>>"; the crn part appears only when a
// crn head is set.
std::string Corvex::to_string() const {
    std::string text = "<Corvex " + std::to_string(sn) + ": <prt " + four_digits(prt_head_sn) +
                       ">, <stb " + four_digits(stb_head_sn) + ">";
    if (crn_head_sn)
        text += ", <crn " + four_digits(*crn_head_sn) + ">";
    return text + ">";
}

// A missing crn serial or calibration path becomes a null value, which from_parameters treats as
// absent; load_cal is not included.
selkora::Map Corvex::get_parameters() const {
    return selkora::Map{
        {"sn", sn},
        {"prt_head_sn", prt_head_sn},
        {"stb_head_sn", stb_head_sn},
        {"crn_head_sn", crn_head_sn ? selkora::Value(*crn_head_sn) : selkora::Value()},
        {"lu_voffset", lu_voffset},
        {"lu_hoffset", lu_hoffset},
        {"pres_voffset", pres_voffset},
        {"ex_voffset", ex_voffset},
        {"velmar_pres_voffset", velmar_pres_voffset},
        {"pres_tare", pres_tare},
        {"pitch_offset", pitch_offset},
        {"roll_offset", roll_offset},
        {"heading_offset", heading_offset},
        {"filename", path_to_cal ? selkora::Value(path_to_cal->string()) : selkora::Value()},
    };
}

} // namespace corvex
