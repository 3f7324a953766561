// The listing parser and the file-system map on arbitrary text. Lines starting "DIR " name the
// folder of the listing lines that follow (as the "DIR name is" line of a reply does); each
// listing goes to add_files, then explore, list, walk and a snapshot read the map. A listing
// that is taken shows every one of its names in the folder it was added to.
#include "common/errors.h"
#include "fuzz_support.h"
#include "instruments/corvex/map_file_system.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

namespace {

using selkora::MapFileSystem;
using selkora::QFileItem;

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Every column of every item, as the explorer shows them; returns the items seen.
std::size_t show(const QFileItem& item) {
    for (int column = 0; column < item.column_count(); ++column)
        (void)item.data(column);
    (void)item.to_text();
    std::size_t seen = 1;
    for (const QFileItem* child : item.files()) {
        if (child->parent() != &item || item.child(child->row()) != child)
            std::abort();
        seen += show(*child);
    }
    return seen;
}

std::size_t count(const QFileItem& item) {
    std::size_t seen = 1;
    for (const QFileItem* child : item.files())
        seen += count(*child);
    return seen;
}

void add_listing(MapFileSystem& map, std::string_view folder,
                 const std::vector<std::string>& entries, int level) {
    try {
        map.add_files(folder, entries);
    } catch (const selkora::ValueError&) {
        return;
    }
    std::vector<std::string> names;
    for (const selkora::RemoteFile& file : map.list(folder))
        names.push_back(file.path.back());
    for (const std::string& entry : entries)
        if (std::find(names.begin(), names.end(), lower(QFileItem::from_line(entry)->name)) ==
            names.end())
            std::abort(); // a name of the listing is missing from its folder
    try {
        map.explore(MapFileSystem::ROOT, level);
        map.explore(folder, level);
    } catch (const selkora::ValueError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    corvex_console::fuzzing::write_seeds(*argc, *argv,
                                         {"\x02"
                                          "DIR 0:\n"
                                          "File\t512\t2024-03-15 09:30:05\tCONFIG.BCK\n"
                                          "Dir\t0\t2024-03-15 09:30:05\tDATA\n"
                                          "Dir\t0\t2024-03-15 09:30:05\tFREEFALL\n"
                                          "DIR 0:\\\\DATA\n"
                                          "File\t1536\t2024-03-15 09:31:00\tLOG0010.TXT\n"
                                          "File\t1048576\t2024-03-15 09:32:00\tLOG0011.TXT\n",
                                          "\x01"
                                          "DIR 0:\\\\CONFIG.BCK\n"
                                          "File\t1\t2024-03-15 09:30:05\tx\n"
                                          "DIR 0:\\\\a\\\\b\\\\c\n"
                                          "dir\t-1\t\tD\n"
                                          "Dir\t0\t2024-03-15\tD\n"});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const int level = data[0] % 8;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);

    MapFileSystem map;
    std::string folder(MapFileSystem::ROOT);
    std::vector<std::string> entries;
    for (std::string_view line : lines_of(text)) {
        if (line.empty())
            continue;
        if (line.starts_with("DIR ")) {
            add_listing(map, folder, entries, level);
            folder = line.substr(4);
            entries.clear();
            continue;
        }
        try {
            show(*QFileItem::from_line(line));
        } catch (const selkora::ValueError&) {
        }
        entries.emplace_back(line);
    }
    add_listing(map, folder, entries, level);

    const std::unique_ptr<QFileItem> tree = map.snapshot();
    const std::size_t items = show(*tree);
    try {
        MapFileSystem::walk(*tree, folder, false);
    } catch (const selkora::ValueError&) {
    }
    if (count(*map.snapshot()) != items)
        std::abort(); // the snapshot is a copy: walking it changed the map
    return 0;
}
