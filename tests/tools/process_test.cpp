// selkora-process as a child process on the recordings of every kind in
// tests/fixtures/corvex/radiometry, made with its calibration package.
#include "corvex/child_process.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <set>

namespace corvex {
namespace {

using namespace corvex::testing;
namespace fs = std::filesystem;

// Folder holding one recording of each kind, with a "pfw" subfolder and the calibration package
// "cal".
const fs::path RADIOMETRY = FIXTURES / "radiometry";

// Exit code and standard output and error of one run; -1 until a run sets it.
struct Outcome {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Runs the program in `dir` (the recordings copied there) with `args`.
Outcome run_process(const TempDir& dir, std::vector<std::string> args) {
    // Output files go in the parent folder, named after the run folder, so they never appear in
    // files_in(dir).
    const auto out = dir.path() / ".." / (dir.path().filename().string() + ".out");
    const auto err = dir.path() / ".." / (dir.path().filename().string() + ".err");
    // Removed beforehand so an earlier run's text cannot be read, and afterwards so nothing is
    // left behind.
    fs::remove(out);
    fs::remove(err);
    Outcome outcome;
    // The run folder is the working directory, so the relative file names in `args` resolve there.
    outcome.exit_code = run_child_process(
        {fs::path(SELKORA_BIN_DIR) / "selkora-process", std::move(args), dir.path(), {}, out, err});
    outcome.out = read_file(out);
    outcome.err = read_file(err);
    fs::remove(out);
    fs::remove(err);
    return outcome;
}

// A set, so the names come sorted and compare exactly with the expected files.
std::set<std::string> files_in(const fs::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

// Splits on every occurrence of `separator`, dropping only an empty last piece: "a\nb\n" gives
// {"a","b"}, "a\n\nb" gives {"a","","b"}, and "" gives none.
std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos;
         start = end + separator.size())
        parts.push_back(text.substr(start, end - start));
    if (start < text.size())
        parts.push_back(text.substr(start));
    return parts;
}

// The calibration folder as an absolute path, usable from any working directory.
std::vector<std::string> cal_args() {
    return {"--cal", (RADIOMETRY / "cal").string()};
}

// One recording kind: its input files, the common name of its outputs, and whether a fifth output
// file is expected.
struct KindCase {
    std::string kind;
    std::vector<std::string> files;
    std::string base; // the files' common name
    bool mast;        // the recording holds irradiance frames
};

TEST(ProcessTool, WritesNetcdfAndCsvFilesForEveryKindOfRecording) {
    const KindCase cases[] = {
        {"pfw",
         {"PROFILE.PRT", "PROFILE.SBD", "PROFILE.QUILLET"},
         "0000_0007.20240315T093000.L1A",
         true},
        {"ffw", {"ffw.bin"}, "0007.20240315T093000.L1A", true},
        {"rudics", {"rudics.bin"}, "0000_0007.20240315T093000.L1A.NRT", true},
        {"selkora", {"selkora.raw"}, "0007.20240315T093000.L1A", true},
        {"tiller", {"tiller.txt"}, "0007.20240315T093001.L1A", false},
    };
    // Each kind runs in a fresh folder, so the files left can be compared exactly.
    for (const KindCase& c : cases) {
        TempDir dir;
        std::vector<std::string> args{"--kind", c.kind, "--ssl", "none"};
        const auto cal = cal_args();
        args.insert(args.end(), cal.begin(), cal.end());
        for (const auto& file : c.files) {
            // The three pfw files sit in their own subfolder; the other recordings are at the top.
            fs::copy_file(RADIOMETRY / (c.kind == "pfw" ? "pfw/" + file : file), dir.path() / file);
            args.push_back(file);
        }
        const Outcome outcome = run_process(dir, args);
        EXPECT_EQ(outcome.exit_code, 0) << c.kind << "\n" << outcome.err;
        // The NetCDF file holds 10 rows for recordings with irradiance frames and 6 otherwise.
        std::string expected = c.base + ".nc: " + (c.mast ? "10" : "6") + " rows\n";
        const auto lines = split(outcome.out, "\n");
        ASSERT_GE(lines.size(), 4u) << c.kind << "\n" << outcome.out;
        EXPECT_EQ(lines[0] + "\n", expected) << c.kind;
        EXPECT_TRUE(lines[1].starts_with(c.base + ".meta.csv: ")) << lines[1];
        EXPECT_EQ(lines[2], c.base + ".prt.csv: 3 rows") << c.kind;
        EXPECT_EQ(lines[3], c.base + ".stb.csv: 3 rows") << c.kind;
        if (c.mast) {
            // The .crn.csv line and file exist only for recordings with irradiance frames.
            EXPECT_EQ(lines.at(4), c.base + ".crn.csv: 4 rows") << c.kind;
        }
        // The last line reports on the first input file, with every profile flag clear.
        EXPECT_TRUE(lines.back().starts_with(c.files.front() + ": integrity "))
            << c.kind << ": " << lines.back();
        EXPECT_TRUE(lines.back().ends_with(", profile flags 00000000000000000000000000000000"))
            << lines.back();
        // Exactly the inputs plus the outputs; any extra file fails the check.
        std::set<std::string> expected_files(c.files.begin(), c.files.end());
        for (const std::string suffix : {".nc", ".meta.csv", ".prt.csv", ".stb.csv"})
            expected_files.insert(c.base + suffix);
        if (c.mast)
            expected_files.insert(c.base + ".crn.csv");
        EXPECT_EQ(files_in(dir.path()), expected_files) << c.kind;
        // Each step as it starts.
        for (const char* step : {"read", "flags", "calibrate", "uncertainties", "write"})
            EXPECT_NE(outcome.err.find("[1/1] " + c.files.front() + ": " + step + "\n"),
                      std::string::npos)
                << c.kind << " " << step << "\n"
                << outcome.err;
        // With --ssl none the stray-light step is not reported.
        EXPECT_EQ(outcome.err.find(": ssl"), std::string::npos);
        // The dark step is reported for every kind except pfw.
        EXPECT_EQ(outcome.err.find(": dark\n") != std::string::npos, c.kind != "pfw") << c.kind;
    }
}

// The column of the first header row named `name` in a head CSV file.
std::vector<std::string> csv_column(const std::string& text, const std::string& name) {
    // Lines end in "\r\n"; row 0 is the header searched, row 1 is skipped, and the cells start at
    // row 2.
    const auto lines = split(text, "\r\n");
    const auto header = split(lines.at(0), ",");
    const auto at = std::find(header.begin(), header.end(), name);
    // A missing column records a failure and returns no cells.
    EXPECT_NE(at, header.end()) << lines.at(0).substr(0, 200);
    std::vector<std::string> cells;
    for (std::size_t r = 2; r < lines.size() && at != header.end(); ++r)
        cells.push_back(split(lines[r], ",").at(static_cast<std::size_t>(at - header.begin())));
    return cells;
}

TEST(ProcessTool, FlagsSaturatedLuSamplesAndCorrectsStrayLight) {
    TempDir dir;
    fs::copy_file(RADIOMETRY / "selkora.raw", dir.path() / "selkora.raw");
    fs::create_directory(dir.path() / "out");
    auto args = cal_args();
    // --format csv writes no NetCDF file, --quiet leaves standard error empty, and NO_TS is the
    // one profile flag that shows in the summary line.
    args.insert(args.end(), {"--kind", "selkora", "--format", "csv", "--out", "out",
                             "--profile-flag", "NO_TS", "--quiet", "selkora.raw"});
    const Outcome outcome = run_process(dir, args);
    ASSERT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_EQ(outcome.err, "");
    EXPECT_NE(outcome.out.find(", profile flags 00000000000000000000000000001000\n"),
              std::string::npos)
        << outcome.out;
    const fs::path base = dir.path() / "out" / "0007.20240315T093000.L1A";
    EXPECT_FALSE(fs::exists(base.string() + ".nc"));
    // The starboard head's newest light frame holds one channel at 65535 counts.
    EXPECT_EQ(csv_column(read_file(base.string() + ".stb.csv"), "FLAGS"),
              (std::vector<std::string>{"8", "0", "0"}));
    EXPECT_EQ(csv_column(read_file(base.string() + ".prt.csv"), "FLAGS"),
              (std::vector<std::string>{"0", "0", "0"}));

    // Corrected for stray light, the same counts calibrate to other values.
    TempDir plain;
    // A second run without stray-light correction and with a saturation level of 4000 on the same
    // recording.
    fs::copy_file(RADIOMETRY / "selkora.raw", plain.path() / "selkora.raw");
    args = cal_args();
    args.insert(args.end(), {"--kind", "selkora", "--format", "csv", "--ssl", "none",
                             "--saturation", "4000", "selkora.raw"});
    ASSERT_EQ(run_process(plain, args).exit_code, 0);
    const std::string plain_prt = read_file(plain.path() / "0007.20240315T093000.L1A.prt.csv");
    // The two products differ only because of the stray-light correction.
    EXPECT_NE(read_file(base.string() + ".prt.csv"), plain_prt);
    // Every light Lu row reaches 4000 counts somewhere.
    EXPECT_EQ(csv_column(plain_prt, "FLAGS"), (std::vector<std::string>{"8", "8", "8"}));
}

// missing.bin fails, rudics.bin is still processed and written, and the exit code is 1.
TEST(ProcessTool, AFailedRecordingLeavesNothingAndTheOthersGoOn) {
    TempDir dir;
    fs::copy_file(RADIOMETRY / "rudics.bin", dir.path() / "rudics.bin");
    auto args = cal_args();
    args.insert(args.end(), {"--kind", "rudics", "--ssl", "none", "--skip-bytes", "0",
                             "missing.bin", "rudics.bin"});
    Outcome outcome = run_process(dir, args);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("missing.bin: error: "), std::string::npos) << outcome.err;
    EXPECT_NE(outcome.err.find("[2/2] rudics.bin: write\n"), std::string::npos);
    EXPECT_TRUE(fs::exists(dir.path() / "0000_0007.20240315T093000.L1A.NRT.nc"));

    // A site that would make the file names a path fails the recording, and leaves nothing.
    TempDir other;
    fs::copy_file(RADIOMETRY / "selkora.raw", other.path() / "selkora.raw");
    args = cal_args();
    // A site of ".." is refused before anything is written, so only the recording remains and
    // standard output stays empty.
    args.insert(args.end(), {"--kind", "selkora", "--mode", "DM", "--ssl", "none", "--site", "..",
                             "selkora.raw"});
    outcome = run_process(other, args);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_NE(outcome.err.find("selkora.raw: error: Unsafe file name: "), std::string::npos)
        << outcome.err;
    EXPECT_EQ(files_in(other.path()), std::set<std::string>{"selkora.raw"});
    EXPECT_EQ(outcome.out, "");
}

TEST(ProcessTool, AFailedCalibrationProcessesNothing) {
    TempDir dir;
    fs::copy_file(RADIOMETRY / "selkora.raw", dir.path() / "selkora.raw");
    // Without Properties.txt the serial numbers must be given; given, a wrong head is refused.
    for (const auto& extra : std::vector<std::vector<std::string>>{
             {}, {"--sn", "7", "--prt-sn", "1001", "--stb-sn", "1003"}}) {
        // The calibration folder is rebuilt each pass, holding one calibration file renamed a.cal.
        fs::create_directory(dir.path() / "cal");
        fs::copy_file(RADIOMETRY / "cal" / "MRDXCZ1001.cal", dir.path() / "cal" / "a.cal");
        std::vector<std::string> args{"--kind", "selkora", "--cal", "cal"};
        args.insert(args.end(), extra.begin(), extra.end());
        args.push_back("selkora.raw");
        const Outcome outcome = run_process(dir, args);
        EXPECT_EQ(outcome.exit_code, 1);
        EXPECT_TRUE(outcome.err.starts_with("cal: error: ")) << outcome.err;
        // The failure comes before any recording is started, so no progress line appears.
        EXPECT_EQ(outcome.err.find("[1/1]"), std::string::npos);
        fs::remove_all(dir.path() / "cal");
        // Only the recording remains once the calibration folder is removed.
        EXPECT_EQ(files_in(dir.path()), std::set<std::string>{"selkora.raw"});
    }
}

TEST(ProcessTool, AWrongCommandLineIsAUsageError) {
    TempDir dir;
    // Each call lacks a required part or carries an unknown value or option, and must get exit
    // code 2 with the usage text on standard error.
    const std::vector<std::vector<std::string>> cases{
        {"--cal", "cal", "f.raw"},
        {"--kind", "selkora", "f.raw"},
        {"--kind", "selkora", "--cal", "cal"},
        {"--kind", "bench", "--cal", "cal", "f.raw"},
        {"--kind", "selkora", "--cal", "cal", "--ssl", "gauss", "f.raw"},
        {"--kind", "selkora", "--cal", "cal", "--profile-flag", "NO_SUCH_FLAG", "f.raw"},
        {"--kind", "selkora", "--cal", "cal", "--colour", "f.raw"},
        {"--kind", "selkora", "--cal", "cal", "--dark-window"},
    };
    for (const auto& args : cases) {
        const Outcome outcome = run_process(dir, args);
        EXPECT_EQ(outcome.exit_code, 2) << args.back();
        EXPECT_TRUE(outcome.err.starts_with("usage: selkora-process --kind ")) << outcome.err;
        EXPECT_NE(outcome.err.find("\nselkora-process: "), std::string::npos) << outcome.err;
    }
    // --help prints the usage on standard output and exits 0.
    const Outcome help = run_process(dir, {"--help"});
    EXPECT_EQ(help.exit_code, 0);
    EXPECT_TRUE(help.out.starts_with("usage: selkora-process ")) << help.out;
    EXPECT_NE(help.out.find("(default zong06)"), std::string::npos);
    EXPECT_NE(help.out.find("Example:"), std::string::npos);
}

} // namespace
} // namespace corvex
