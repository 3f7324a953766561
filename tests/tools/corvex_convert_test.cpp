// selkora-convert corvex-frames and corvex-binary run as child processes on the committed
// recordings of tests/fixtures/corvex.
#include "corvex/child_process.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

namespace corvex {
namespace {

using namespace corvex::testing;

// A run's exit status and its two output streams as text; exit_code keeps -1 until a run has set
// it.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Output goes to stdout.txt and stderr.txt in `dir`, which are removed first so that a second run
// in the same directory, as several tests do, never shows the text of the run before it.
Outcome run_convert(const TempDir& dir, const std::vector<std::string>& args) {
    const auto out = dir.path() / "stdout.txt";
    const auto err = dir.path() / "stderr.txt";
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    Outcome outcome;
    outcome.exit_code =
        run_child_process({std::filesystem::path(SELKORA_BIN_DIR) / "selkora-convert",
                           args,
                           dir.path(),
                           {},
                           out,
                           err});
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    return outcome;
}

// Splits on CR LF only, and text after the last CR LF is dropped: "a\r\nb\r\n" gives {"a", "b"},
// "a\r\nb" gives {"a"}, and text with bare LF gives nothing.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        out.push_back(text.substr(start, end - start));
    return out;
}

// The selkora recording holds three tables, and each gets a CSV named after the input's stem and
// the table name, plus log_meta.json.
TEST(CorvexFramesTool, WritesOneCsvPerTableAndTheMetadata) {
    TempDir dir;
    std::filesystem::copy_file(FIXTURES / "selkora.raw", dir.path() / "log.raw");
    const auto outcome = run_convert(dir, {"corvex-frames", "--kind", "selkora", "log.raw"});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "log_MRDYLZ1001.csv: 2 rows\nlog_MRDYDZ1001.csv: 1 rows\n"
                           "log_MRDYLZ1002.csv: 1 rows\n");
    const auto csv = lines(read_file(dir.path() / "log_MRDYLZ1001.csv"));
    // A header line plus the two rows reported on standard output.
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_TRUE(csv[0].starts_with("DATETIME,SIDE,SAMPLE,INTTIME_LU,")) << csv[0];
    // Auxiliary columns first, whether before or after the channels in the frame.
    EXPECT_NE(csv[0].find(",TAG,CHECK_SUM,LU_0,LU_1,"), std::string::npos);
    // 2048 channel columns, LU_0 to LU_2047, then the external timestamp last.
    EXPECT_TRUE(csv[0].ends_with(",LU_2047,EXTERNAL_TIMESTAMP"));
    EXPECT_TRUE(csv[1].starts_with("2021-02-01T13:30:00.000000Z,1,7,128,500,3,0,2150,10500,5,6,7,"
                                   "8,9000,18000,-120,35,4,-5,42,77,140,143,"));
    EXPECT_TRUE(csv[1].ends_with(",2021-02-01T13:30:00.250000Z"));
    // The last frame's timestamp was cut short: an empty cell.
    EXPECT_TRUE(csv[2].ends_with(","));
    const std::string meta = read_file(dir.path() / "log_meta.json");
    EXPECT_NE(meta.find("\"valid_frames\": {\"MRDYLZ1001\": 2, \"MRDYDZ1001\": 1, "
                        "\"MRDYLZ1002\": 1}"),
              std::string::npos)
        << meta;
}

TEST(CorvexFramesTool, DarkCorrectsAndResamplesOntoAWavelengthGrid) {
    TempDir dir;
    std::ofstream(dir.path() / "reg.cgs") << "C0 300\nC1 0.35\nC2 0\nC3 0\n";
    const auto outcome = run_convert(
        dir, {"corvex-frames", "--kind", "tiller", "--out", dir.path().string(), "--dark", "mean",
              "--wl-reg", "reg.cgs", "--grid", "400:800:100", (FIXTURES / "tiller.txt").string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_NE(outcome.out.find("tiller_MRDYCZ1001.csv: 2 rows"), std::string::npos) << outcome.out;
    const auto csv = lines(read_file(dir.path() / "tiller_MRDYCZ1001.csv"));
    EXPECT_NE(csv[0].find(",LU_400.00,LU_500.00,LU_600.00,LU_700.00,LU_800.00,"), std::string::npos)
        << csv[0];
    // Light and dark frames are all at 128 ms: nothing falls back to the manufacturer's dark.
    EXPECT_EQ(outcome.err, "");
}

// A missing input fails alone, with status 1, and leaves no metadata behind, while frames.bin is
// still converted; an unknown kind and --skip-bytes with any kind but rudics are usage errors,
// status 2.
TEST(CorvexFramesTool, AFailedInputWritesNothingAndTheOthersGoOn) {
    TempDir dir;
    const auto outcome =
        run_convert(dir, {"corvex-frames", "--kind", "rudics", "--out", dir.path().string(),
                          "missing.bin", (FIXTURES / "frames.bin").string()});
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_TRUE(outcome.err.starts_with("missing.bin: error: ")) << outcome.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "missing_meta.json"));
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "frames_MRDDI40042.csv"));
    EXPECT_EQ(run_convert(dir, {"corvex-frames", "--kind", "other", "x"}).exit_code, 2);
    EXPECT_EQ(
        run_convert(dir, {"corvex-frames", "--kind", "pfw", "--skip-bytes", "3", "x"}).exit_code,
        2);
}

// Two memory files of one profile give a single PROFILE_meta.json and PROFILE_crn.csv, not one set
// per file.
TEST(CorvexFramesTool, AProfileIsAllItsMemoryFilesTogether) {
    TempDir dir;
    const auto outcome =
        run_convert(dir, {"corvex-frames", "--kind", "pfw", "--out", dir.path().string(),
                          (FIXTURES / "pfw" / "PROFILE.PRT").string(),
                          (FIXTURES / "pfw" / "PROFILE.QUILLET").string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    // The warning is prefixed by the file name, so the name appears twice.
    EXPECT_NE(outcome.err.find("PROFILE.PRT: warning: PROFILE.PRT: Correct Corvex Lu timestamps "
                               "to 2021-02-01T12:00:00.000000Z"),
              std::string::npos)
        << outcome.err;
    const std::string meta = read_file(dir.path() / "PROFILE_meta.json");
    // The metadata records the input's name with its parent folder, pfw/PROFILE.PRT, under the
    // "prt" key first.
    EXPECT_TRUE(meta.starts_with("{\"prt\": {\"file_name\": \"pfw/PROFILE.PRT\"")) << meta;
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "PROFILE_crn.csv"));
}

TEST(CorvexBinaryTool, RewritesBenchRecordingsAndNeverReplacesItsInput) {
    TempDir dir;
    const auto outcome =
        run_convert(dir, {"corvex-binary", "--kind", "tiller", "--out", dir.path().string(),
                          (FIXTURES / "tiller.txt").string()});
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.out, (dir.path() / "tiller.raw").string() + ": 3 frames\n");
    // Each frame is written as 4169 bytes followed by a 7-byte stamp, so three frames take 3 ×
    // 4176 = 12528 bytes.
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "tiller.raw"), 3u * (4169 + 7));
    // Run in `dir` with no --out, the output would be tiller.raw itself, so the tool stops with
    // status 1 rather than overwrite it.
    const auto again = run_convert(dir, {"corvex-binary", "--kind", "selkora", "tiller.raw"});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_NE(again.err.find("tiller.raw: error: refusing to replace the input file"),
              std::string::npos)
        << again.err;
    // corvex-binary does not take --kind pfw, so that is a usage error.
    EXPECT_EQ(run_convert(dir, {"corvex-binary", "--kind", "pfw", "x"}).exit_code, 2);
}

// A 7-byte MrdView stamp: the date YYYYDDD and the time HHMMSSmmm, big-endian.
std::string mrdview_stamp(std::uint32_t date, std::uint32_t time) {
    // The date fills three bytes and the time four; 2026349 is 0x1EEB6D, giving 1E EB 6D, and any
    // date bits above the lowest 24 are dropped.
    return {static_cast<char>(date >> 16), static_cast<char>(date >> 8),
            static_cast<char>(date),       static_cast<char>(time >> 24),
            static_cast<char>(time >> 16), static_cast<char>(time >> 8),
            static_cast<char>(time)};
}

// One MRDYLZ1001 frame is repeated with four stamps, including .999 ms and 23:59:59.999, then
// converted to binary in out/ and read back as CSV, so that no millisecond is lost in either
// direction.
TEST(CorvexBinaryTool, KeepsEveryStampToTheMillisecond) {
    TempDir dir;
    const std::string fixture = read_file(FIXTURES / "selkora.raw");
    const std::size_t start = fixture.find("MRDYLZ1001");
    // The frame runs from its table name through the first CR LF after it.
    const std::string frame = fixture.substr(start, fixture.find("\r\n", start) + 2 - start);
    const std::uint32_t times[] = {103910120, 103910123, 103910999, 235959999};
    std::string recording;
    for (const std::uint32_t time : times)
        recording += frame + mrdview_stamp(2026349, time);
    std::ofstream(dir.path() / "log.raw", std::ios::binary) << recording;
    // Writing to a separate out/ folder keeps the binary's name, log.raw, from replacing the
    // input.
    std::filesystem::create_directories(dir.path() / "out");

    const auto outcome = run_convert(dir, {"corvex-binary", "--kind", "selkora", "--out",
                                           (dir.path() / "out").string(), "log.raw"});
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    const std::string binary = read_file(dir.path() / "out" / "log.raw");
    ASSERT_EQ(binary.size(), std::size(times) * (4169 + 7));
    // Each stamp must sit straight after its 4169-byte frame, at k × 4176 + 4169.
    for (std::size_t k = 0; k < std::size(times); ++k)
        EXPECT_EQ(binary.substr(k * (4169 + 7) + 4169, 7), mrdview_stamp(2026349, times[k]))
            << times[k];

    const auto frames = run_convert(dir, {"corvex-frames", "--kind", "selkora", "log.raw"});
    ASSERT_EQ(frames.exit_code, 0) << frames.err;
    const auto csv = lines(read_file(dir.path() / "log_MRDYLZ1001.csv"));
    ASSERT_EQ(csv.size(), 1 + std::size(times));
    // The date 2026349 is day 349 of 2026, which is 15 December, and time 103910120 reads
    // 10:39:10.120.
    const char* expected[] = {"2026-12-15T10:39:10.120000Z", "2026-12-15T10:39:10.123000Z",
                              "2026-12-15T10:39:10.999000Z", "2026-12-15T23:59:59.999000Z"};
    for (std::size_t k = 0; k < std::size(times); ++k)
        EXPECT_TRUE(csv[k + 1].ends_with(std::string(",") + expected[k])) << csv[k + 1];
}

} // namespace
} // namespace corvex
