// Reading the internal memory files of the profiling firmware.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/recording_files.h"
#include "corvex/table_builder.h"

#include <algorithm>
#include <memory>

namespace corvex {
namespace {

// layout selects the frame definition among the "internal" telemetry layouts; name keys both the
// table and the metadata.
struct Head {
    std::string name;   // "prt", "stb", "crn"
    std::string layout; // "LU" or "E?"
};

// The head of a memory file from its extension; LOG_SBD0001.dat is a starboard file.
Head head_of(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    if (extension == ".dat") {
        const std::string stem = path.stem().string();
        const std::size_t underscore = stem.rfind('_');
        const std::string after =
            underscore == std::string::npos ? stem : stem.substr(underscore + 1);
        extension = "." + after.substr(0, 3);
    }
    if (extension == ".PRT")
        return {"prt", "LU"};
    if (extension == ".SBD")
        return {"stb", "LU"};
    if (extension == ".QUILLET")
        return {"crn", "E?"};
    throw selkora::ValueError("Unexpected file extension for Corvex's internal memory file");
}

// A frame made only of 0x1A bytes ends that file's frames; nothing after it is read.
bool is_end_marker(std::string_view frame) {
    return std::all_of(frame.begin(), frame.end(), [](char c) { return c == '\x1a'; });
}

} // namespace

// Files of the same head append to one builder, and tables keep the order heads first appear in. A
// tail shorter than a frame is not read. Repeat files of a head get metadata keys prt, prt1, prt2,
// and valid_frames counts that file's rows left after dropped frames.
Recording Corvex::read_pfw_internal(const std::vector<std::filesystem::path>& paths) {
    const auto& layouts = shared_telemetry_definition("internal");
    std::map<std::string, std::unique_ptr<TableBuilder>> builders;
    std::vector<std::string> order;
    std::map<std::string, int> files_per_head;
    selkora::Map meta;
    for (const auto& path : paths) {
        const Head head = head_of(path);
        const meridane::Parser& layout = layouts.at(head.layout);
        auto it = builders.find(head.name);
        if (it == builders.end()) {
            it = builders.emplace(head.name, std::make_unique<TableBuilder>(layout, false)).first;
            order.push_back(head.name);
        }
        TableBuilder& builder = *it->second;
        const FileContent content = read_whole_file(path);
        const auto size = static_cast<std::size_t>(layout.frame_length);
        const std::size_t before = builder.rows();
        for (std::size_t offset = 0; offset + size <= content.size(); offset += size) {
            const std::string_view frame(content.data() + offset, size);
            if (is_end_marker(frame))
                break;
            // A Lu frame of integration time 0 holds no measurement.
            if (builder.append_binary(frame) && head.layout == "LU" &&
                builder.table().at("INTTIME_LU").ints.back() == 0)
                builder.drop_last();
        }
        const std::size_t read = builder.rows() - before;
        const int n = files_per_head[head.name]++;
        const std::string key = n == 0 ? head.name : head.name + std::to_string(n);
        selkora::Map file =
            file_metadata(path, (path.parent_path().filename() / path.filename()).string());
        file["valid_frames"] = static_cast<long long>(read);
        meta[key] = std::move(file);
    }
    FrameTables tables;
    for (const auto& name : order)
        tables[name] = builders.at(name)->take();
    return {std::move(tables), std::move(meta)};
}

} // namespace corvex
