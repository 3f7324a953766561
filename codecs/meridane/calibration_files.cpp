// Reading definitions from files, folders and archives into the codec.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/sip_archive.h"

#include "common/errors.h"

#include <algorithm>

namespace meridane {
namespace {

template <std::size_t N>
bool has_extension(const std::filesystem::path& path, const char* const (&extensions)[N]) {
    const std::string extension = path.extension().string();
    return std::any_of(std::begin(extensions), std::end(extensions),
                       [&](const char* e) { return extension == e; });
}

bool is_definition_file(const std::filesystem::path& path) {
    // Names starting with a dot are skipped. The extension test runs first.
    return has_extension(path, Instrument::DEFINITION_EXTENSIONS) &&
           path.filename().string().front() != '.';
}

} // namespace

void DefinitionMap::insert(Parser parser) {
    // A definition with the same frame header replaces the earlier one in place and keeps its
    // position; otherwise it is appended. Both insert and find scan the list linearly.
    for (auto& existing : parsers_)
        if (existing.frame_header == parser.frame_header) {
            existing = std::move(parser);
            return;
        }
    parsers_.push_back(std::move(parser));
}

const Parser* DefinitionMap::find(std::string_view header) const {
    for (const auto& parser : parsers_)
        if (parser.frame_header == header)
            return &parser;
    // Returns nullptr when no definition has this header.
    return nullptr;
}

Instrument::Instrument(const std::vector<std::filesystem::path>& paths, bool immersed,
                       WarningHandler warn)
    : warn_(std::move(warn)) {
    read_calibration(paths, immersed);
}

void Instrument::read_calibration(const std::vector<std::filesystem::path>& paths, bool immersed) {
    // Paths are read in order, so a later definition with an already-seen frame header replaces
    // the earlier one.
    for (const auto& path : paths) {
        if (std::filesystem::is_directory(path)) {
            read_calibration_dir(path, immersed);
        } else if (std::filesystem::exists(path)) {
            // The archive extension is tested before the definition extension, and an existing
            // file with neither throws.
            if (has_extension(path, ARCHIVE_EXTENSIONS))
                read_sip_file(path, immersed);
            else if (has_extension(path, DEFINITION_EXTENSIONS))
                read_calibration_file(path, immersed);
            else
                throw CalibrationFileExtensionError("File extension incorrect: " + path.string());
        } else {
            throw selkora::IoError("No such file or directory: " + path.string());
        }
    }
}

void Instrument::read_calibration_file(const std::filesystem::path& path, bool immersed) {
    // Checked again because directory and archive members also come through here.
    if (!has_extension(path, DEFINITION_EXTENSIONS))
        throw CalibrationFileExtensionError("File extension incorrect: " + path.string());
    register_parser(Parser(path, immersed, warn_));
}

void Instrument::read_calibration_dir(const std::filesystem::path& path, bool immersed) {
    bool found = false;
    // Only the top level is read, in directory_iterator order, which is unspecified, so duplicate
    // headers within one directory resolve by that order. Non-regular entries and hidden or
    // wrongly named files are skipped.
    for (const auto& entry : std::filesystem::directory_iterator(path)) {
        if (!entry.is_regular_file() || !is_definition_file(entry.path()))
            continue;
        read_calibration_file(entry.path(), immersed);
        found = true;
    }
    // A directory with no matching file throws, even if it holds other files.
    if (!found)
        throw CalibrationFileEmptyError("No calibration file found in directory");
}

void Instrument::read_sip_file(const std::filesystem::path& path, bool immersed) {
    bool found = false;
    for (const auto& member : extract_archive(path)) {
        if (!is_definition_file(member))
            continue;
        read_calibration_file(member, immersed);
        found = true;
    }
    if (!found)
        throw CalibrationFileEmptyError("No calibration file found in sip");
}

void Instrument::register_parser(Parser parser) {
    // The maximum only grows, even when this parser replaces one that had a longer header.
    max_frame_header_length_ = std::max(max_frame_header_length_, parser.frame_header.size());
    cal_.insert(std::move(parser));
}

std::string Instrument::to_string() const {
    std::string text;
    for (const auto& parser : cal_)
        text += parser.to_string();
    return text;
}

} // namespace meridane
