// Reading the definitions of a Meridane entry: a list of .cal/.tdf files, or one .sip archive,
// each definition paired with its immersed flag.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/sip_archive.h"
#include "common/errors.h"
#include "instruments/meridane.h"

#include <algorithm>
#include <cctype>

namespace selkora {
namespace {

namespace fs = std::filesystem;

std::vector<bool> immersed_flags(const Value& immersed, std::size_t definitions) {
    if (!immersed.is_list() || immersed.as_list().size() != definitions)
        throw ValueError("Expect one immersed flag per tdf/cal file.");
    std::vector<bool> flags;
    for (const auto& flag : immersed.as_list())
        flags.push_back(flag.as_bool());
    return flags;
}

std::string lower_extension(const fs::path& path) {
    std::string extension = path.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

// The archive's definition members, extracted into the folder named after the archive beside
// it. A member that would land outside that folder refuses the whole archive.
std::vector<fs::path> sip_definitions(const fs::path& archive) {
    fs::path folder = archive.parent_path() / archive.stem();
    std::vector<fs::path> definitions;
    for (const auto& member : meridane::extract_archive(archive, folder))
        if (meridane::is_definition_member(member.string()))
            definitions.push_back(member);
    if (definitions.empty())
        throw meridane::CalibrationFileEmptyError("No calibration file found in sip");
    return definitions;
}

} // namespace

std::unique_ptr<meridane::Instrument> Meridane::load_definitions(const Map& cfg) const {
    const Value& files = cfg.at("tdf_files");
    std::vector<fs::path> paths;
    if (files.is_list()) {
        for (const auto& file : to_text_list(files)) {
            const std::string extension = lower_extension(file);
            if (extension != ".cal" && extension != ".tdf")
                throw meridane::CalibrationFileExtensionError("File extension incorrect: " + file);
            paths.emplace_back(file);
        }
    } else if (files.is_text()) {
        paths = sip_definitions(files.as_text());
    } else {
        throw ValueError("Expect list or str for tdf_files");
    }
    const std::vector<bool> flags = immersed_flags(cfg.at("immersed"), paths.size());
    auto codec = std::make_unique<meridane::Instrument>();
    for (std::size_t i = 0; i < paths.size(); ++i) {
        log().debug("Reading [immersed={}] {}", flags[i] ? "True" : "False", paths[i].string());
        codec->register_parser(meridane::Parser(paths[i], flags[i], codec->warning_handler()));
    }
    return codec;
}

} // namespace selkora
