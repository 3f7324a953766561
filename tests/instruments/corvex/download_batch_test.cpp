// A batch of downloads and the head selection, as the dialog, the panel and the headless
// console run them.
#include "common/errors.h"
#include "instruments/corvex/download_batch.h"
#include "instruments/corvex/head_selection.h"

#include <gtest/gtest.h>

namespace selkora {
namespace {

// Seeds the root "0:" with one file and two folders. batch records every sent command and answers
// with accept, and collects the progress text the batch writes.
class DownloadBatchTest : public ::testing::Test {
protected:
    DownloadBatchTest() {
        map.add_files("0:", {"File\t512\t\tCONFIG.BCK", "Dir\t0\t\tDATA", "Dir\t0\t\tEMPTY"});
    }

    DownloadBatch batch(std::vector<RemoteFile> items) {
        return DownloadBatch(
            map, std::move(items),
            [this](const std::string& command) {
                sent.push_back(command);
                return accept;
            },
            [this](const std::string& piece) { text += piece; });
    }

    MapFileSystem map;
    std::vector<std::string> sent;
    std::string text;
    bool accept = true;
};

TEST_F(DownloadBatchTest, ExpandsAFolderThenDownloadsItsFiles) {
    // An item with true in its second field is a folder, so next lists it instead of dumping it.
    DownloadBatch run = batch({{{"0:", "data"}, true, 0}});
    run.next();
    EXPECT_EQ(sent, std::vector<std::string>{"list 0:\\\\data"});
    // Stands in for the list reply arriving: the map gets the folder's entries before
    // expand_folder reads them.
    map.add_files("0:\\\\data", {"File\t10\t\tA.TXT", "File\t20\t\tB.TXT"});
    run.expand_folder();
    // Each next(n) reports the previous dump's byte count and sends the next dump; file names are
    // sent in lower case (A.TXT becomes a.txt).
    run.next(10);
    run.next(20);
    EXPECT_EQ(sent, (std::vector<std::string>{"list 0:\\\\data", "dump * 0:\\\\data\\\\a.txt",
                                              "dump * 0:\\\\data\\\\b.txt"}));
    EXPECT_EQ(text, "Expanding folder 0:\\\\data ...  Done\n"
                    "Downloading 0:\\\\data\\\\a.txt ...  10/10 B\n"
                    "Downloading 0:\\\\data\\\\b.txt ...  20/20 B\n"
                    "All files downloaded.\n");
    EXPECT_TRUE(run.finished());
}

TEST_F(DownloadBatchTest, GoesOnAfterAFailureAndSaysWhenNothingWasFetched) {
    DownloadBatch files = batch({{{"0:", "config.bck"}, false, 512}, {{"0:", "x"}, false, 1}});
    files.next();
    // A FAILED result marks the item "Error" and the batch goes on to the next file; only the
    // failed one counts in failures().
    files.next(DownloadBatch::FAILED);
    files.next(1);
    EXPECT_EQ(files.failures(), 1);
    EXPECT_NE(text.find("config.bck ...  Error\n"), std::string::npos);

    text.clear();
    DownloadBatch empty = batch({{{"0:", "empty"}, true, 0}});
    empty.next();
    // An empty folder expands to nothing, so the batch ends with "Nothing to download." instead of
    // "All files downloaded."
    map.add_files("0:\\\\empty", {});
    empty.expand_folder();
    EXPECT_EQ(text, "Expanding folder 0:\\\\empty ...  Done\nNothing to download.\n");
}

TEST_F(DownloadBatchTest, AFailedListingOrARefusedCommandFailsItsItem) {
    DownloadBatch run = batch({{{"0:", "data"}, true, 0}, {{"0:", "config.bck"}, false, 512}});
    run.next();
    // A status for a command the batch did not send leaves it waiting. A failed status for its own
    // list fails the folder item and moves to the next one, a dump.
    run.command_status("get cfg", false); // another reply: ignored
    EXPECT_TRUE(run.waiting_for_list());
    run.command_status("list 0:\\\\data", false);
    EXPECT_TRUE(run.waiting_for_dump());
    // When the send callback refuses, the item fails at once, and the batch still finishes with
    // "All files downloaded.".
    accept = false;
    DownloadBatch refused = batch({{{"0:", "config.bck"}, false, 512}});
    text.clear();
    refused.next();
    EXPECT_EQ(text, "Downloading 0:\\\\config.bck ...  Error\nAll files downloaded.\n");
    EXPECT_TRUE(refused.finished());
}

// Each choice sends the port command first and then the starboard one, with 0 for a disabled head
// and a 0.1 s pause after each; std::to_string(0.1) prints "0.100000".
TEST(HeadSelection, SendsTwoCommandsWithTheirPauses) {
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"BOTH", "set FRMPRTSN 1001", "set FRMSBDSN 1002"},
        {"PRT", "set FRMPRTSN 1001", "set FRMSBDSN 0"},
        {"SBD", "set FRMPRTSN 0", "set FRMSBDSN 1002"},
    };
    for (const auto& [head, first, second] : cases) {
        std::vector<std::string> events;
        const bool sent = HeadSelection::run(
            head, 1001, 1002,
            [&](const std::string& command) {
                events.push_back(command);
                return true;
            },
            [&](double seconds) { events.push_back("pause " + std::to_string(seconds)); });
        EXPECT_TRUE(sent);
        EXPECT_EQ(events,
                  (std::vector<std::string>{first, "pause 0.100000", second, "pause 0.100000"}));
    }
    int sends = 0;
    // The first send is refused, so run returns false without sending the second command.
    EXPECT_FALSE(HeadSelection::run(
        "PRT", 1, 2, [&](const std::string&) { return ++sends > 1; }, [](double) {}));
    EXPECT_EQ(sends, 1);
    // Only the listed head names are accepted; any other, such as "ALL", throws ValueError.
    EXPECT_THROW(HeadSelection::commands("ALL", 1, 2), ValueError);
}

} // namespace
} // namespace selkora
