// Receiving a file from a scripted peer: names that would leave the download folder, error
// statuses, malformed data, silence and a closed driver. Nothing but complete files is left.
#include "../scripted_interface.h"
#include "../temp_dir.h"
#include "instruments/corvex/file_download.h"

#include <gtest/gtest.h>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Every file under `folder`, temporary ones included.
std::vector<std::string> files_in(const fs::path& folder) {
    // Walks subfolders too, so a file written to DATA/Log0010.txt is counted, and so would any
    // partial or temporary file that a failed transfer left anywhere below the folder.
    std::vector<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            names.push_back(fs::relative(entry.path(), folder).string());
    return names;
}

// `received` collects what the transfer read from the line, for the raw log.
FileDownload::Result run(FakeClock& clock, std::deque<ScriptStep> script, std::string response,
                         const fs::path& folder, bool alive = true,
                         std::string* received = nullptr) {
    // The peer is opened before FileDownload is built, and the transfer reads only what the script
    // supplies after `response`.
    ScriptedInterface line(clock, std::move(script));
    line.open({});
    // The three callables are, in order, the liveness check that `alive` fixes, the progress
    // report (left empty here) and the raw-bytes sink; the sink appends only when a `received`
    // string was given.
    FileDownload transfer(line, clock,
                          {[alive] { return alive; },
                           {},
                           [received](std::string_view bytes) {
                               if (received)
                                   received->append(bytes);
                           }});
    // `response` stands for what was already read from the line: the command echo and possibly the
    // first hex digits of the data.
    return transfer.run(std::move(response), folder);
}

TEST(FileDownload, WritesTheFileUnderItsRemotePathAndGivesBackWhatFollows) {
    TempDir dir;
    FakeClock clock;
    std::string received;
    // Worked trace: the response already carries "4869" ("Hi"), and the script adds "4F4B" ("OK")
    // and, after a CR LF that is skipped, "0A" ("\n"), giving 5 bytes. The status line "$Ok " ends
    // the data and the prompt after it comes back as `rest`. `received` holds only the scripted
    // bytes, not the response.
    const auto result =
        run(clock, {{"4F4B\r\n0A", 1}, {"$Ok \r\nCorvex> ", 2}},
            "dump * 0:\\\\DATA\\\\Log0010.txt\r\n4869", dir.path(), true, &received);
    EXPECT_EQ(result.error, "");
    EXPECT_EQ(result.bytes, 5);
    EXPECT_EQ(result.command, "dump * 0:\\\\DATA\\\\Log0010.txt");
    EXPECT_EQ(result.rest, "Corvex> ");
    EXPECT_EQ(received, "4F4B\r\n0A$Ok \r\nCorvex> ");
    // The doubled backslashes become folder separators and the drive prefix is dropped, so the
    // file lands in a DATA subfolder of the target.
    EXPECT_EQ(read_all(dir.path() / "DATA" / "Log0010.txt"), "HiOK\n");
    EXPECT_EQ(files_in(dir.path()).size(), 1u);
}

TEST(FileDownload, RefusesHostileNamesAfterReadingTheWholeReply) {
    TempDir dir;
    const fs::path folder = dir.path() / "logs";
    fs::create_directories(folder);
    // The NUL case is built with an explicit length of 9, since a C string literal would end at
    // the NUL and lose the final "x".
    for (const std::string& remote : std::vector<std::string>{
             "0:\\\\..\\\\escape.txt", "/etc/passwd", "0:\\\\C:\\\\x.txt", "0:\\\\a/../../b",
             std::string("0:\\\\nul\0x", 9), "0:\\\\.\\\\x.txt"}) {
        FakeClock clock;
        const auto result =
            run(clock, {{"00\r\n$Ok \r\nCorvex> ", 1}}, "dump * " + remote + "\r\n", folder);
        EXPECT_EQ(result.bytes, -1) << remote;
        EXPECT_NE(result.error.find("Unsafe file name"), std::string::npos) << result.error;
        EXPECT_EQ(result.rest, "Corvex> ") << remote; // the line stays in step
    }
    // The check is on the parent of `folder`, so nothing may be written beside the download folder
    // either.
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(FileDownload, FailsOnAnErrorStatusOrDataThatAreNotWholeBytes) {
    TempDir dir;
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"$Error: (3)\r\n", "Corvex replied $Error: (3)"},
        {"ABC\r\n$Ok \r\n", "Invalid hexadecimal data: odd number of digits."},
        {"ZZ\r\n$Ok \r\n", "Invalid hexadecimal data."},
    };
    for (const auto& [reply, error] : cases) {
        FakeClock clock;
        // Each reply ends with a status but no prompt; "ABC" has three digits, and "ZZ" has two
        // digits that are not hexadecimal.
        const auto result = run(clock, {{reply, 1}}, "dump * 0:\\\\x.txt\r\n", dir.path());
        EXPECT_EQ(result.bytes, -1);
        EXPECT_EQ(result.error, error);
    }
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(FileDownload, GivesUpAfterTenSilentSecondsOrWhenTheDriverCloses) {
    TempDir dir;
    FakeClock clock;
    clock.set(100);
    // The clock starts at 100 and data last arrives at 100.5. The steps after it bring nothing,
    // once a second through 111, so more than ten seconds pass without data.
    std::deque<ScriptStep> silence{{"0102", 100.5}};
    for (double t = 101; t < 112; t += 1)
        silence.push_back({"", t});
    auto result = run(clock, silence, "dump * 0:\\\\x.txt\r\n", dir.path());
    EXPECT_EQ(result.error, "Download timed out: no data received for 10 seconds.");

    // With `alive` false the liveness check fails, even though the script still holds data.
    result = run(clock, {{"0102", 1}}, "dump * 0:\\\\x.txt\r\n", dir.path(), false);
    EXPECT_EQ(result.error, "Download interrupted: the instrument was disconnected.");
    EXPECT_TRUE(files_in(dir.path()).empty());
}

TEST(FileDownload, ReportsTheBytesReceivedAtMostOnceASecond) {
    TempDir dir;
    FakeClock clock;
    clock.set(100);
    // Four hex digits make two bytes, so the totals after each step are 2, 4, 6, 8 and 10.
    ScriptedInterface line(clock, {{"0102", 100.4},
                                   {"0304", 100.9},
                                   {"0506", 101.1},
                                   {"0708", 101.5},
                                   {"090A", 102.2},
                                   {"$Ok \r\n", 102.3}});
    line.open({});
    std::vector<std::int64_t> reports;
    FileDownload transfer(line, clock,
                          {{}, [&](std::int64_t bytes) { reports.push_back(bytes); }, {}});
    const auto result = transfer.run("dump * 0:\\\\x.bin\r\n", dir.path());
    EXPECT_EQ(result.bytes, 10) << result.error;
    // Traced from the start at 100: 2 and 4 bytes arrive within the first second and are not
    // reported, and 6 at 101.1 is. 8 at 101.5 comes only 0.4 s after that report and is skipped,
    // while 10 at 102.2 is more than a second later and is reported.
    EXPECT_EQ(reports, (std::vector<std::int64_t>{6, 10}));
}

} // namespace
