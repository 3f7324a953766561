/*
 * Runs the calibration program end to end in a temporary work folder, then checks its exit code,
 * its stderr text and the .cal files it writes. WorkFolder copies the fixture tables in, writes a
 * generated recording to rec.raw and optionally creates the output folder. Each test builds a
 * command line from its options plus the fixed positionals and runs the program in that folder.
 * Output files are compared line by line with expected fixtures after masking the header lines
 * that differ per run. Other tests change the recording, a table or the folders to reach nominal
 * files, error messages and failing exit codes.
 */
#include "fixture_recording.h"
#include "run_program.h"
#include "temp_dir.h"

#include <cmath>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <unistd.h>

namespace brosnel_test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Both the input tables and the expected output files are read from the brosnel subfolder of the
// fixture root.
const fs::path FIXTURES = fs::path(SELKORA_FIXTURES) / "brosnel";
// Every work folder gets a copy of each table, so a test can delete or overwrite one without
// touching the shared fixtures.
const Texts INPUTS{"wavereg.txt", "lamp.txt", "plaque.txt", "spec_temp.txt", "dark_ave.txt"};
// The serial comes first, then the recording named twice (the expected stderr shows one pass for
// dark spectra and one for light spectra), then the wavelength, lamp and plaque tables.
const Texts POSITIONALS{"0123", "rec.raw", "rec.raw", "wavereg.txt", "lamp.txt", "plaque.txt"};
// The command line that make_fixtures.py models.
const Texts FULL_OPTIONS{"-I", "CX-1", "-C", "130,50",        "-O", "0.5",         "-A", "Port",
                         "-Z", "2",    "-S", "spec_temp.txt", "-D", "dark_ave.txt"};

// Options always precede the positionals, and the list is taken by value so the caller's constants
// stay unchanged.
Texts command(Texts options) {
    options.insert(options.end(), POSITIONALS.begin(), POSITIONALS.end());
    return options;
}

// std::getline drops each newline, and a trailing newline adds no empty last entry, so "a\nb\n"
// gives {"a", "b"} and empty text gives an empty list.
Texts lines_of(const std::string& text) {
    Texts lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) {
        lines.push_back(line);
    }
    return lines;
}

// A work folder with the fixture tables, the generated recording and the output folder.
struct WorkFolder {
    TempDir dir;
    // Byte count of the written recording, used to build the exact "File rec.raw size" lines
    // expected on stderr.
    std::size_t recording_size = 0;

    // Passing nullptr as the output name skips creating the output folder, so the program has
    // nowhere to open its .cal files.
    explicit WorkFolder(const Recording& recording = fixture_recording(),
                        const char* output = "CalFiles") {
        for (const std::string& name : INPUTS) {
            fs::copy_file(FIXTURES / name, dir.path() / name);
        }
        recording.write(dir.file("rec.raw"));
        recording_size = recording.data().size();
        if (output != nullptr) {
            fs::create_directory(dir.path() / output);
        }
    }

    // The program runs with the work folder as its base, so relative names such as CalFiles/...
    // resolve inside it.
    ProgramResult run(const Texts& arguments) const {
        return run_brosnel_program(dir.path(), arguments);
    }

    Texts cal_lines(const std::string& name) const {
        return lines_of(read_file(dir.path() / name));
    }
};

// Hides what changes from run to run: user, machine, times and the work folder.
Texts masked(const Texts& lines, const std::string& work) {
    // Each alternative keeps its prefix through $1 and replaces the rest of the line with "*", so
    // "# Machine        host" becomes "# Machine        *"; the last alternative matches any
    // comment line containing " LastModifiedTime ".
    static const std::regex VARIABLE(
        "^(# Operator       |# Machine        |# File generated |# compile date time: |"
        "# .* LastModifiedTime ).*$");
    Texts result;
    for (std::string line : lines) {
        // The search restarts from the line start after each replacement, so every occurrence of
        // the work folder path becomes @WORK@ before the regex runs.
        for (auto at = line.find(work); at != std::string::npos; at = line.find(work)) {
            line.replace(at, work.size(), "@WORK@");
        }
        result.push_back(std::regex_replace(line, VARIABLE, "$1*"));
    }
    return result;
}

// The failing ASSERT returns only from this helper, so a size mismatch skips the per-line report
// while the calling test goes on.
void expect_same_lines(const Texts& actual, const Texts& expected, const std::string& name) {
    SCOPED_TRACE(name);
    ASSERT_EQ(actual.size(), expected.size());
    int differences = 0;
    // At most five differing lines are reported, numbered from 1, which keeps one broken file from
    // flooding the output.
    for (std::size_t i = 0; i < actual.size() && differences < 5; ++i) {
        if (actual[i] != expected[i]) {
            ADD_FAILURE() << "line " << i + 1 << ":\n  actual:   " << actual[i]
                          << "\n  expected: " << expected[i];
            ++differences;
        }
    }
}

// rfind(prefix, 0) == 0 is a starts-with test; the first matching line wins, and "(none)" lets a
// test assert that no such line exists.
std::string line_starting(const Texts& lines, const std::string& prefix) {
    for (const std::string& line : lines) {
        if (line.rfind(prefix, 0) == 0) {
            return line;
        }
    }
    return "(none)";
}

// The coefficient lines of the spectrum section: dark, calibration, immersion, time.
Texts coefficient_lines(const Texts& lines) {
    Texts result;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i - 1].rfind("LU ", 0) == 0) {
            result.push_back(lines[i]);
        }
    }
    return result;
}

TEST(BrosnelCalibrationRun, WritesTheSixFilesOfTheModelledRun) {
    const WorkFolder work;
    const ProgramResult result = work.run(command(FULL_OPTIONS));
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out, "");
    // The size appears twice in the expected stderr because the recording is read once per frame
    // kind.
    const std::string size = std::to_string(work.recording_size);
    EXPECT_EQ(result.err, "File rec.raw size " + size +
                              "\nSearching for MRDXDZ0123\nHave 8 dark spectra\n"
                              "File rec.raw size " +
                              size +
                              "\nSearching for MRDXLZ0123\nHave 22 light spectra\n"
                              "Using integration time 128\nUsing dark  frames 3 .. 7\n"
                              "Havin light frames 2 .. 21\nUsing light frames 4 .. 21\n"
                              "HgArWavelengthReg::ParseFile  Unrecognozed Line  #: 4 : "
                              "COMMENT\tnot a key of this file\n"
                              "Have 71 lamp data entries\nHave 35 target data\nBrosnel::~\n");
    const std::string folder = work.dir.path().string();
    // Two encodings times three kinds give the six files, each named with the -I value CX-1 as
    // suffix.
    for (const char* encoding : {"Y", "X"}) {
        for (const char* kind : {"D", "L", "C"}) {
            const std::string name = std::string("Corvex-MRD") + encoding + kind + "Z0123-CX-1.cal";
            // The light file is the dark file with its own kind letter in the instrument line.
            const std::string expected_name = std::string("Corvex-MRD") + encoding +
                                              (*kind == 'L' ? "D" : kind) + "Z0123-CX-1.cal";
            // The light fixture is derived from the dark one, so only the dark and calibration
            // expectations are stored.
            Texts expected = lines_of(read_file(FIXTURES / "expected" / expected_name));
            if (*kind == 'L') {
                for (std::string& line : expected) {
                    line = std::regex_replace(
                        line, std::regex("^(VLF_INSTRUMENT MRDY|INSTRUMENT MRDX)D"), "$1L");
                }
            }
            // Only the actual lines are masked, so the expected fixtures must already hold
            // "@WORK@" and "*" where the masks apply.
            expect_same_lines(masked(work.cal_lines("CalFiles/" + name), folder), expected, name);
        }
    }
}

TEST(BrosnelCalibrationRun, HeaderNamesOperatorMachineAndTimes) {
    const WorkFolder work;
    ASSERT_EQ(work.run(command({"-A", "Starboard"})).exit_code, 0);
    // Without -I the file name carries no instrument suffix.
    const Texts lines = work.cal_lines("CalFiles/Corvex-MRDXCZ0123.cal");
    char host[256] = {};
    // The buffer is zeroed and one byte is held back, so the name stays terminated even if it is
    // cut short.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(line_starting(lines, "# Machine"), std::string("# Machine        ") + host);
    EXPECT_TRUE(std::regex_match(line_starting(lines, "# File generated"),
                                 std::regex("# File generated \\d{4}-[A-Z][a-z]{2}-\\d\\d "
                                            "\\d\\d:\\d\\d \\(UTC\\)")));
    EXPECT_TRUE(std::regex_match(line_starting(lines, "# compile date time"),
                                 std::regex("# compile date time: [A-Z][a-z]{2} [ 1-3]\\d \\d{4} "
                                            "\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(line_starting(lines, "# Radiometer"), "# Radiometer s/n 0123  Starboard");
    // Without -S and -D no pixel readout or RSP_ response lines are written.
    EXPECT_EQ(line_starting(lines, "# Pixel readout"), "(none)");
    EXPECT_EQ(line_starting(lines, "RSP_"), "(none)");
    EXPECT_EQ(line_starting(lines, "0.000000 0.001"), "0.000000 0.001");
    // In the calibration file the second channel has dark 0, and its time column ends the line;
    // across these tests that column is (integration time + -O offset) / 1000, e.g. 128 gives
    // 0.12800.
    EXPECT_EQ(coefficient_lines(lines)[1].substr(0, 2), "0\t");
    EXPECT_EQ(coefficient_lines(lines)[1].substr(coefficient_lines(lines)[1].size() - 8),
              "\t0.12800");
}

// The fields are dark 0, calibration 1, immersion 1 and the calibration time.
std::string nominal_line(const char* seconds) {
    return std::string("0\t1.000000000000\t1.000\t") + seconds;
}

// Checks all six nominal files for 2048 identical nominal channel lines, then that no calibrated
// file was written.
void expect_nominal_files(const WorkFolder& work, const char* calibration_time) {
    for (const char* name : {"YD", "YL", "YC", "XD", "XL", "XC"}) {
        const Texts lines =
            work.cal_lines(std::string("CalFilesNominal/Corvex-MRD") + name + "Z0123.cal");
        const Texts coefficients = coefficient_lines(lines);
        ASSERT_EQ(coefficients.size(), 2048u) << name;
        for (const std::string& line : coefficients) {
            ASSERT_EQ(line, nominal_line(calibration_time)) << name;
        }
    }
    EXPECT_FALSE(fs::exists(work.dir.path() / "CalFiles/Corvex-MRDYDZ0123.cal"));
}

// Three frames of default content, which the run counts as light only: it reports 0 dark spectra.
Recording light_only() {
    Recording recording;
    FrameContent light;
    for (int j = 0; j < 3; ++j) {
        recording.frame(light);
    }
    return recording.bytes("!");
}

TEST(BrosnelCalibrationRun, WithoutDarkFramesWritesNominalFiles) {
    const WorkFolder work(light_only(), "CalFilesNominal");
    const ProgramResult result = work.run(command({"-A", "Port"}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Have 0 dark spectra\nFile"), std::string::npos);
    // With no usable frames the integration time is 10000, giving 10000 / 1000 = 10.00000 in the
    // time column.
    expect_nominal_files(work, "10.00000");
    const Texts lines = work.cal_lines("CalFilesNominal/Corvex-MRDYCZ0123.cal");
    EXPECT_EQ(line_starting(lines, "CAL_SPEC_TEMP"), "CAL_SPEC_TEMP 0.000 'C' 0 BU 0 NONE");
    EXPECT_EQ(line_starting(lines, "CAL_DARK_AVER"), "CAL_DARK_AVER 0.0 'count' 0 BU 0 NONE");
    EXPECT_EQ(line_starting(lines, "# calibrationIntegrationTime"),
              "# calibrationIntegrationTime 10000");
}

TEST(BrosnelCalibrationRun, IntegrationTimeMismatchIsNotWrittenAsACalibration) {
    Recording recording;
    FrameContent dark;
    dark.type = 'D';
    dark.inttime = 64;
    recording.frame(dark).frame(FrameContent{}).bytes("!");
    const WorkFolder work(recording, "CalFilesNominal");
    // -O -5 shifts the nominal time to (10000 - 5) / 1000 = 9.99500, showing the offset applies to
    // nominal files too.
    const ProgramResult result = work.run(command({"-A", "Port", "-O", "-5"}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Have 1 light spectra\n"
                              "ERROR: Integration time mismatch: Dark 64 != Light 128\n"
                              "HgArWavelengthReg"),
              std::string::npos);
    expect_nominal_files(work, "9.99500");
}

// An empty lamp table still yields nominal files, but the measured integration time (0.12800) and
// dark average 765.0 are kept from the frames.
TEST(BrosnelCalibrationRun, EmptyLampTableKeepsTheMeasuredFrameStatistics) {
    const WorkFolder work(fixture_recording(), "CalFilesNominal");
    // Overwrites the copied lamp table with one line that holds no data entries.
    std::ofstream(work.dir.file("lamp.txt")) << "Lamp without data\n";
    const ProgramResult result = work.run(command({"-A", "Port"}));
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_NE(result.err.find("Have 0 lamp data entries\n"), std::string::npos);
    expect_nominal_files(work, "0.12800");
    const Texts lines = work.cal_lines("CalFilesNominal/Corvex-MRDXDZ0123.cal");
    EXPECT_EQ(line_starting(lines, "CAL_DARK_AVER"), "CAL_DARK_AVER 765.0 'count' 0 BU 0 NONE");
}

TEST(BrosnelCalibrationRun, FilesThatCannotBeCreatedFailTheRunAfterTheOthers) {
    const WorkFolder missing_folder(light_only(), nullptr);
    const ProgramResult nominal = missing_folder.run(command({"-A", "Port"}));
    EXPECT_EQ(nominal.exit_code, 1);
    // Error 2 is reported for the first two files back to back, with no newline between the
    // messages, so a failed open does not stop the next file from being tried.
    EXPECT_NE(nominal.err.find("osFOPEN  Error: 2 occurred opeing file: "
                               "'CalFilesNominal/Corvex-MRDYDZ0123.cal' with mode: 'w'."
                               "osFOPEN  Error: 2 occurred opeing file: "
                               "'CalFilesNominal/Corvex-MRDYLZ0123.cal' with mode: 'w'."),
              std::string::npos);

    const WorkFolder blocked;
    // A directory with the light file's name blocks only that file; the remaining five must still
    // be written and the run still exits 1.
    fs::create_directory(blocked.dir.path() / "CalFiles/Corvex-MRDYLZ0123.cal");
    EXPECT_EQ(blocked.run(command({"-A", "Port"})).exit_code, 1);
    for (const char* name : {"YD", "YC", "XD", "XL", "XC"}) {
        EXPECT_TRUE(fs::is_regular_file(blocked.dir.path() / "CalFiles" /
                                        (std::string("Corvex-MRD") + name + "Z0123.cal")))
            << name;
    }
}

// Writes a size-by-size comma-separated matrix with the given diagonal and zeros elsewhere; size 3
// with "2" gives "2,0,0\n0,2,0\n0,0,2\n".
void write_scaled_identity(const std::string& path, int size, const char* diagonal) {
    std::ofstream file(path);
    for (int i = 0; i < size; ++i) {
        std::string row;
        for (int j = 0; j < size; ++j) {
            row += (i == j ? diagonal : "0");
            row += (j + 1 < size ? "," : "\n");
        }
        file << row;
    }
}

// Parses the second tab-separated field, the calibration coefficient; std::stod stops at the
// following tab.
double calibration_coefficient(const std::string& line) {
    return std::stod(line.substr(line.find('\t') + 1));
}

// Three runs share one folder and are told apart by their -I suffixes plain, x and r.
TEST(BrosnelCalibrationRun, StrayLightMatrixCorrectsTheNetCounts) {
    const WorkFolder work;
    write_scaled_identity(work.dir.file("stray.txt"), 2048, "2");
    write_scaled_identity(work.dir.file("small.txt"), 3, "2");
    ASSERT_EQ(work.run(command({"-A", "Port", "-I", "plain"})).exit_code, 0);
    const ProgramResult corrected = work.run(command({"-A", "Port", "-I", "x", "-X", "stray.txt"}));
    ASSERT_EQ(corrected.exit_code, 0) << corrected.err;
    const ProgramResult rejected =
        work.run(command({"-A", "Port", "-X", "stray.txt", "-I", "r", "-X", "small.txt"}));
    ASSERT_EQ(rejected.exit_code, 0) << rejected.err;
    EXPECT_EQ(
        rejected.err.rfind("stray_light_correction   ERROR:  SizeFound: 3  Expected: 2048\n", 0),
        0u);

    const Texts plain = work.cal_lines("CalFiles/Corvex-MRDXLZ0123-plain.cal");
    const Texts halved = work.cal_lines("CalFiles/Corvex-MRDXLZ0123-x.cal");
    const Texts unchanged = work.cal_lines("CalFiles/Corvex-MRDXLZ0123-r.cal");
    EXPECT_TRUE(std::regex_match(
        line_starting(halved, "# (Inverted)"),
        std::regex("# \\(Inverted\\) Stray Light Matrix file is stray.txt  LastModifiedTime "
                   "\\d{4}/\\d\\d/\\d\\d-\\d\\d:\\d\\d:\\d\\d")));
    EXPECT_EQ(line_starting(unchanged, "# (Inverted)"), "(none)");
    EXPECT_EQ(coefficient_lines(unchanged), coefficient_lines(plain));
    const Texts plain_lines = coefficient_lines(plain);
    const Texts halved_lines = coefficient_lines(halved);
    ASSERT_EQ(halved_lines.size(), 2048u);
    int calibrated = 0;
    for (std::size_t k = 0; k < halved_lines.size(); ++k) {
        // A matrix of 2 on the diagonal halves every calibration coefficient, e.g. 0.004 becomes
        // 0.002.
        const double expected = calibration_coefficient(plain_lines[k]) / 2;
        ASSERT_NEAR(calibration_coefficient(halved_lines[k]), expected, 1e-12) << k;
        // Counting positive coefficients ensures the halving is checked on real values, not only
        // on zeros, which halve to themselves.
        calibrated += expected > 0;
    }
    EXPECT_GT(calibrated, 1500);
}

TEST(BrosnelCalibrationRun, ReaderErrorsDuringTheRunEndIt) {
    const WorkFolder work;
    // Removing the wavelength table makes the run fail after frame selection; no .cal file may be
    // left behind.
    fs::remove(work.dir.path() / "wavereg.txt");
    const ProgramResult result = work.run(command({"-A", "Port"}));
    EXPECT_EQ(result.exit_code, 1);
    const std::string message = "ERROR: Cannot open HgArWavelengthReg coefficient file wavereg.txt";
    EXPECT_NE(result.err.find("Using light frames 4 .. 21\n" + message +
                              "\nBrosnel::~\n"
                              "Brosnel    Exception Occurred: " +
                              message + "\n"),
              std::string::npos);
    EXPECT_TRUE(fs::is_empty(work.dir.path() / "CalFiles"));
}

} // namespace
} // namespace brosnel_test
