// selkora-calibrate as a child process: help, usage errors, each subcommand's files and exit
// status, and no partial file after a failed calibration.
#include "../tools/child_process.h"
#include "corvex_recording.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace calibration {
namespace {

namespace fs = std::filesystem;
using namespace calibration::testing;

// status is the child's exit status, and out and err hold what it wrote to stdout and stderr.
struct Outcome {
    int status;
    std::string out, err;
    // Splits stdout at newlines; getline drops each newline, and a final newline adds no empty
    // line.
    std::vector<std::string> lines() const {
        std::vector<std::string> result;
        std::istringstream in(out);
        for (std::string line; std::getline(in, line);)
            result.push_back(line);
        return result;
    }
};

class SelkoraCalibrate : public ::testing::Test {
protected:
    TempDir dir;

    // Output goes to two hidden files in the test's temporary folder, which are read back after
    // wait returns.
    Outcome run(const std::vector<std::string>& arguments) {
        ChildProcess child("selkora-calibrate", arguments, dir.path() / ".out",
                           dir.path() / ".err");
        const int status = child.wait(60);
        return {status, read_file(dir.path() / ".out"), read_file(dir.path() / ".err")};
    }

    SessionFiles session(bool binary = true) {
        fs::create_directories(dir.path() / "lab");
        // Uses the default session: 20 dark and 40 light frames of head 123 with head-456 frames
        // interleaved, written under lab with the default stem.
        return write_session(dir.path() / "lab", calibration_session(), binary, SELKORA_TEMPLATES);
    }

    // The recording is the last, positional argument, and the output goes to cal in the temporary
    // folder.
    std::vector<std::string> calibrate_arguments(const SessionFiles& files) {
        return {"calibrate",
                "--lamp",
                files.lamp.string(),
                "--plaque",
                files.plaque.string(),
                "--wl-reg",
                files.wavelengths.string(),
                "--corvex-sn",
                "42",
                "--side",
                "PRT",
                "--head-sn",
                "123",
                "--spec-sn",
                "456",
                "--operator",
                "A. Tester",
                "--out",
                (dir.path() / "cal").string(),
                files.recording.string()};
    }
};

TEST_F(SelkoraCalibrate, ExplainsItselfAndRefusesWrongCommandLines) {
    for (const std::vector<std::string>& help : {std::vector<std::string>{"--help"},
                                                 {"register", "-h"},
                                                 {"calibrate", "--help"},
                                                 {"wl-interp", "--help"},
                                                 {"grade", "-h"}}) {
        const Outcome r = run(help);
        EXPECT_EQ(r.status, 0) << help.front();
        // rfind from position 0 checks that the output starts with the usage line.
        EXPECT_EQ(r.out.rfind("usage: selkora-calibrate", 0), 0u) << r.out;
        EXPECT_NE(r.out.find("\nExample:\n  selkora-calibrate "), std::string::npos) << r.out;
        EXPECT_EQ(r.err, "");
    }
    const struct {
        std::vector<std::string> arguments;
        std::string reason;
    } wrong[] = {
        {{}, "no subcommand given"},
        {{"legacy"}, "unknown subcommand 'legacy'"},
        {{"wl-interp", "--output", "x.txt"}, "--cgs is required"},
        {{"grade", "--head-sn", "12345", "rec.raw"},
         "--head-sn takes a serial number from 0 to 9999, not 12345"},
        {{"grade", "--head-sn", "7"}, "RECORDING is required"},
        {{"grade", "--head-sn", "7", "--bogus", "1", "rec.raw"}, "unknown option --bogus"},
        {{"register", "--cgs", "a.cgs", "--corvex-sn", "1", "--side", "Port", "--head-sn", "7",
          "rec.raw"},
         "--side takes PRT or SBD, not 'Port'"},
    };
    // Each refused command line exits with 2, prints nothing to stdout, and writes the usage line
    // and then the reason to stderr.
    for (const auto& w : wrong) {
        const Outcome r = run(w.arguments);
        EXPECT_EQ(r.status, 2) << w.reason;
        EXPECT_EQ(r.out, "");
        std::istringstream lines(r.err);
        std::string usage, reason;
        std::getline(lines, usage);
        std::getline(lines, reason);
        EXPECT_EQ(usage.rfind("usage: selkora-calibrate", 0), 0u) << r.err;
        EXPECT_EQ(reason, "selkora-calibrate: " + w.reason);
    }
}

TEST_F(SelkoraCalibrate, CalibrateListsTheSixFilesAndWarns) {
    // The frames are text, yet the first and last file names carry MRDX and MRDY headers, for
    // light frames and C frames.
    const SessionFiles files = session(false);
    const Outcome r = run(calibrate_arguments(files));
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 6u) << r.out;
    // The files go into a folder named after the recording's stem under --out.
    const fs::path work = dir.path() / "cal" / "CVX_20240315_093005";
    EXPECT_EQ(lines[0],
              (work / "Corvex-MRDXLZ0123-CX-0042_R-000456_20240315T093005Z.cal").string());
    EXPECT_EQ(lines[5],
              (work / "Corvex-MRDYCZ0123-CX-0042_R-000456_20240315T093005Z.cal").string());
    for (const auto& line : lines)
        EXPECT_TRUE(fs::exists(line)) << line;
    // The 5 channels are 100 to 104, whose light counts were set 5 below the dark base.
    EXPECT_EQ(r.err, "selkora-calibrate: warning: 5 channels have net counts of 0 or below: "
                     "calibration coefficient 0.\n");
}

TEST_F(SelkoraCalibrate, AFailedCalibrationLeavesNoFile) {
    const SessionFiles files = session();
    // std::find compares whole arguments, so only the --head-sn value "123" is replaced.
    auto arguments = calibrate_arguments(files);
    *std::find(arguments.begin(), arguments.end(), "123") = "9";
    const Outcome r = run(arguments);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // Head 0456 is listed because the session interleaves its frames.
    EXPECT_EQ(r.err, "selkora-calibrate: error: No light frames for requested head 0009. File "
                     "'CVX_20240315_093005.raw' contained head(s) 0123, 0456.\n");
    // fs::is_empty throws if the folder is missing, so this also requires the work folder to
    // exist, empty.
    EXPECT_TRUE(fs::is_empty(dir.path() / "cal" / "CVX_20240315_093005"));

    auto missing_templates = calibrate_arguments(files);
    // The option goes right after the subcommand, and a templates folder that does not exist fails
    // with status 1.
    missing_templates.insert(missing_templates.begin() + 1, {"--templates", "/nonexistent"});
    EXPECT_EQ(run(missing_templates).status, 1);
}

TEST_F(SelkoraCalibrate, WlInterpAndRegister) {
    fs::create_directories(dir.path() / "lab");
    // Writes the same coefficients as SESSION_REGISTRATION, one per line.
    write_file(dir.path() / "lab" / "SBD456.cgs", "C0 908\nC1 -0.2915\nC2 -5e-7\nC3 -8e-11\n");
    const fs::path interp = dir.path() / "lab" / "SBD456_Wavelengths.txt";
    Outcome r = run({"wl-interp", "--output", interp.string(), "--cgs",
                     (dir.path() / "lab" / "SBD456.cgs").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, interp.string() + "\n");

    // A recording of head 123 whose light frames peak nowhere in particular: the registration
    // still runs and writes both files beside it (the out folder is the recording's).
    const SessionFiles files = session();
    // The file names combine the instrument serial, the side spelled out in lower case, the
    // spectrometer file name and the date-time from the recording's stem.
    r = run({"register", "--cgs", (dir.path() / "lab" / "SBD456.cgs").string(), "--corvex-sn", "42",
             "--side", "SBD", "--head-sn", "123", files.recording.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.lines(),
        (std::vector<std::string>{
            (dir.path() / "lab" / "CRVX-0042_starboard_R-SBD456_20240315T093005Z_Wavelengths.txt")
                .string(),
            (dir.path() / "lab" / "CRVX-0042_starboard_R-SBD456_20240315T093005Z_Coefficients.cgs")
                .string()}));
}

TEST_F(SelkoraCalibrate, GradePrintsEveryValueAndFailsWithThree) {
    const SessionFiles files = session();
    const Outcome r = run({"grade", "--head-sn", "123", files.recording.string()});
    // Status 3 signals that a grade failed.
    EXPECT_EQ(r.status, 3) << r.err;
    const auto lines = r.lines();
    ASSERT_EQ(lines.size(), 9u) << r.out;
    // 45 and 23 count only head 123's frames, 5 + 40 light and 3 + 20 dark, against the default
    // minimum of 40.
    EXPECT_EQ(lines[0], "light_frames 45 pass");
    EXPECT_EQ(lines[1], "dark_frames 23 fail");
    // Both 64 ms and 128 ms occur in the recording, which fails.
    EXPECT_EQ(lines[2], "integration_times 64,128 fail");
    const std::vector<std::string> names{"light_range", "light_noise_delta", "dark_mean",
                                         "dark_range",  "dark_noise",        "dark_noise_delta"};
    // The six statistics follow in this order, and only their names are checked.
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(lines[3 + i].rfind(names[i] + " ", 0), 0u) << lines[3 + i];

    write_file(dir.path() / "grader.json", R"({"min_frame_number": 20})");
    const Outcome loose = run({"grade", "--grader-cfg", (dir.path() / "grader.json").string(),
                               "--head-sn", "123", files.recording.string()});
    // The file replaces the whole configuration, so the first threshold that grading needs is
    // missing and the run ends with status 1.
    EXPECT_EQ(loose.status, 1);
    EXPECT_EQ(loose.err,
              "selkora-calibrate: error: Missing grader setting 'light_range_threshold'\n");
}

} // namespace
} // namespace calibration
