// The instrument's file tree: sizes for people, listing lines, the map's walk and exploration.
#include "common/errors.h"
#include "instruments/corvex/map_file_system.h"

#include <gtest/gtest.h>

namespace selkora {
namespace {

// Below 1024 the count is printed whole and right-aligned to three places ("  0 B"). From 1024 up
// it is divided by 1024 per unit step and shown to one decimal, so 1536 gives 1.5 KB. The sign is
// kept, and 1.5 times 1024 to the eighth still reaches YB.
TEST(SizeofFmt, WritesBytesBelow1024AndPowersOf1024Above) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0, "  0 B"},
        {512, "512 B"},
        {1023, "1023 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048576, "1.0 MB"},
        {-2048, "-2.0 KB"},
        {1099511627776.0, "1.0 TB"},
        {1.5 * 1208925819614629174706176.0, "1.5 YB"},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(sizeof_fmt(bytes), text) << bytes;
    // The second argument replaces the "B" suffix after the unit letter, giving KiB.
    EXPECT_EQ(sizeof_fmt(2048, "iB"), "2.0 KiB");
}

// A listing line is kind, size, date and name separated by tabs. The kind is matched without case
// and an empty kind counts as a file. The date may be empty, and the name keeps any later tabs.
TEST(QFileItem, ReadsListingLines) {
    struct Case {
        std::string line;
        std::string name;
        bool is_dir;
        std::int64_t size;
        std::string date;
    };
    const std::vector<Case> cases = {
        {"File\t512\t2021-10-27 12:51:14\tCONFIG.BCK", "CONFIG.BCK", false, 512,
         "2021-10-27 12:51:14"},
        {"Dir\t0\t2021-10-27 12:51:14\tFREEFALL", "FREEFALL", true, 0, "2021-10-27 12:51:14"},
        {"dIR\t0\t\tdata", "data", true, 0, ""},
        {"\t7\t2021-01-01 00:00:00\tnote\twith tab", "note\twith tab", false, 7,
         "2021-01-01 00:00:00"},
    };
    for (const Case& c : cases) {
        const auto item = QFileItem::from_line(c.line);
        EXPECT_EQ(item->name, c.name);
        EXPECT_EQ(item->is_dir, c.is_dir);
        EXPECT_EQ(item->size, c.size);
        EXPECT_EQ(item->date, c.date);
        // A freshly read item counts as not listed, even a folder.
        EXPECT_FALSE(item->is_listed);
    }
    // Fewer than four fields, or a size that is not a number, raises ValueError.
    for (const char* bad : {"", "File\t512\tCONFIG.BCK", "File\tbig\t2021\tCONFIG.BCK"})
        EXPECT_THROW(QFileItem::from_line(bad), ValueError) << bad;
}

TEST(QFileItem, ShowsFourColumns) {
    const QFileItem folder("data", true, 0, "2021-10-27 12:51:14");
    const QFileItem file("log0010.txt", false, 1536, "2021-10-28 00:00:00");
    // Built without a size, an item shows "NA" in the size column, while a folder always shows
    // "--".
    const QFileItem unknown("x", false);
    EXPECT_EQ(folder.column_count(), 4);
    EXPECT_EQ(folder.data(1), "--");
    EXPECT_EQ(folder.data(2), "Folder");
    EXPECT_EQ(file.data(0), "log0010.txt");
    EXPECT_EQ(file.data(1), "1.5 KB");
    EXPECT_EQ(file.data(2), "File");
    EXPECT_EQ(file.data(3), "2021-10-28 00:00:00");
    EXPECT_EQ(unknown.data(1), "NA");
    // to_text gives the kind and then the name, in angle brackets.
    EXPECT_EQ(folder.to_text(), "<Folder data>");
    EXPECT_EQ(file.to_text(), "<File log0010.txt>");
}

// add_files appends only names the folder lacks, so the second call keeps one b.txt and adds
// c.txt. It also marks the folder listed, gives each child its index as row and sets the folder as
// its parent.
TEST(QFileItem, AddsOnlyNewNamesAndOnlyToFolders) {
    QFileItem folder("data", true);
    std::vector<std::unique_ptr<QFileItem>> first;
    first.push_back(std::make_unique<QFileItem>("a.txt", false, 1));
    first.push_back(std::make_unique<QFileItem>("b.txt", false, 2));
    folder.add_files(std::move(first));
    std::vector<std::unique_ptr<QFileItem>> again;
    again.push_back(std::make_unique<QFileItem>("b.txt", false, 2));
    again.push_back(std::make_unique<QFileItem>("c.txt", false, 3));
    folder.add_files(std::move(again));
    EXPECT_EQ(folder.files_names(), (std::vector<std::string>{"a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(folder.is_listed);
    EXPECT_EQ(folder.files()[2]->row(), 2);
    EXPECT_EQ(folder.files()[2]->parent(), &folder);

    QFileItem file("a.txt", false);
    // A file refuses add_files even with an empty list.
    EXPECT_THROW(file.add_files({}), ValueError);
}

// Names from listings are stored in lower case, and listing the same folder twice does not
// duplicate its entries.
TEST(MapFileSystem, AddsListingsInLowerCaseUnderTheirPath) {
    MapFileSystem map;
    map.add_files("0:",
                  {"File\t512\t2021-10-27 12:51:14\tCONFIG.BCK",
                   "Dir\t0\t2021-10-27 12:51:14\tDATA", "Dir\t0\t2021-10-27 12:51:14\tFREEFALL"});
    map.add_files("0:\\\\DATA", {"File\t10\t2021-10-27 12:51:14\tLOG0010.TXT"});
    map.add_files("0:\\\\DATA", {"File\t10\t2021-10-27 12:51:14\tLOG0010.TXT"});
    const auto tree = map.snapshot();
    EXPECT_EQ(tree->files_names(), (std::vector<std::string>{"config.bck", "data", "freefall"}));
    const QFileItem* data = tree->find_file("data");
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->files_names(), std::vector<std::string>{"log0010.txt"});
    // join rebuilds a path from an item's path parts, with the doubled backslash as separator.
    EXPECT_EQ(MapFileSystem::join(data->files()[0]->path()), "0:\\\\data\\\\log0010.txt");
    const auto contents = map.list("0:\\\\data");
    ASSERT_EQ(contents.size(), 1u);
    EXPECT_EQ(contents[0].size, 10);
}

// list walks strictly: a file on the way gives "Not a directory", and a missing name or drive
// gives "No such file or directory", each followed by the path as written.
TEST(MapFileSystem, WalkRefusesFilesAndMissingNamesWhenStrict) {
    MapFileSystem map;
    map.add_files("0:", {"File\t512\t\tCONFIG.BCK"});
    const std::vector<std::pair<std::string, std::string>> refused = {
        {"0:\\\\config.bck", "Not a directory: 0:\\\\config.bck"},
        {"0:\\\\missing", "No such file or directory: 0:\\\\missing"},
        {"1:", "No such file or directory: 1:"},
    };
    for (const auto& [path, message] : refused) {
        try {
            map.list(path);
            ADD_FAILURE() << path;
        } catch (const ValueError& e) {
            EXPECT_EQ(e.what(), message);
        }
    }
    // Without strictness a missing folder is made on the way.
    map.add_files("0:\\\\a\\\\b", {"File\t1\t\tx"});
    // The lookup ignores case, so "A" finds the folder stored as "a".
    EXPECT_EQ(map.list("0:\\\\A\\\\b").size(), 1u);
    // The non-strict walk still refuses a file as a folder, and a single malformed line fails the
    // whole call.
    EXPECT_THROW(map.add_files("0:\\\\config.bck", {}), ValueError);
    EXPECT_THROW(map.add_files("0:", {"not a line"}), ValueError);
}

// explore returns the root while nothing is listed, then the first unlisted folder in the level it
// searches. "deep" lies one level further down, so the default call passes it and moves on to
// freefall.
TEST(MapFileSystem, ExploresTheFirstUnlistedFolderWithinTheLevel) {
    MapFileSystem map;
    EXPECT_EQ(map.explore(), "0:");
    map.add_files("0:", {"Dir\t0\t\tDATA", "Dir\t0\t\tFREEFALL", "File\t1\t\tx"});
    EXPECT_EQ(map.explore(), "0:\\\\data");
    map.add_files("0:\\\\data", {"Dir\t0\t\tdeep"});
    EXPECT_EQ(map.explore(), "0:\\\\freefall");
    // An empty listing still marks freefall as listed, so nothing is left to explore at that
    // level.
    map.add_files("0:\\\\freefall", {});
    EXPECT_EQ(map.explore(), std::nullopt);
    // Given a start and a level of 2, explore reaches data\\deep.
    EXPECT_EQ(map.explore("0:", 2), "0:\\\\data\\\\deep");
    // reset forgets every listing, so exploration begins again at the root.
    map.reset();
    EXPECT_EQ(map.explore(), "0:");
}

} // namespace
} // namespace selkora
