/*
 * Runs the program through run_brosnel_program in a fresh temporary folder and checks, for each
 * bad command line, the exit code, the exact standard-error text, empty standard output and that
 * no CalFiles folder appears. Each ArgumentCase pairs its arguments with the whole expected
 * console text, built from the shared pieces below. In cases that throw, the message is printed
 * once by the failing code, then END, then HANDLER with the same message again. A second test
 * checks that help requests print to standard output and exit with 0.
 */
#include "run_program.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

namespace brosnel_test {
namespace {

using Texts = std::vector<std::string>;

// Printed only when the positional count is not six, and always just before the "argc = N" line.
const std::string USAGE =
    "Usage: Brosnel [-I ID] [-S SpecTemp-Thermal] [-D DarkCount-Thermal] "
    "[-O offset_of_integration_time_in_seconds] [-X StrayLightMatrix] [-w{Z|N}] CorvexSN "
    "DarkDataFile LightDataFile SpecCoefFile LampFile TargetFile\n";
// Expected after every error text. In throwing cases it comes before the HANDLER line, which pins
// that order.
const std::string END = "Brosnel::~\n";
// Prefix of the second copy of a thrown message, printed after END.
const std::string HANDLER = "Brosnel    Exception Occurred: ";

// name becomes the test name through the lambda at the end of the instantiation. console is the
// entire expected standard-error text, compared exactly.
struct ArgumentCase {
    const char* name;
    Texts arguments;
    std::string console;
};

// Makes gtest show only the case name for a failing parameter instead of dumping the struct's
// bytes.
void PrintTo(const ArgumentCase& c, std::ostream* os) {
    *os << c.name;
}

// Appends the six positionals after the options, so only the option under test can fail. The files
// need not exist because every error here stops the run before recordings are read. For example,
// with_six({"-A", "Port"}) yields 8 arguments.
Texts with_six(Texts options) {
    for (const char* positional : {"0123", "a.raw", "a.raw", "w.txt", "lamp.txt", "plaque.txt"}) {
        options.push_back(positional);
    }
    return options;
}

class ArgumentErrors : public testing::TestWithParam<ArgumentCase> {};

// Every argument error prints its lines, destroys the program object and ends with exit code 1,
// before any recording is read.
TEST_P(ArgumentErrors, PrintTheirMessagesAndExitWithOne) {
    // thermal.txt holds one good key and one bad key and gives THERMAL_WARNING. small.txt is a
    // 3-by-3 matrix and gives SMALL_MATRIX. ragged.txt has rows of 2 and 1 values and gives
    // RAGGED.
    TempDir dir;
    dir.write("thermal.txt", "SE0 = 1\nBAD = 2\n");
    dir.write("small.txt", "1,0,0\n0,1,0\n0,0,1\n");
    dir.write("ragged.txt", "1,2\n3\n");
    const ProgramResult result = run_brosnel_program(dir.path(), GetParam().arguments);
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err, GetParam().console);
    EXPECT_EQ(result.out, "");
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "CalFiles"));
}

const std::string C_ERROR = "Parameter 'C' takes two numbers seprated by comma";
const std::string NO_SIDE =
    "Error: the radiometer side is required: give it with option -A Port or -A Starboard\n";
const std::string THERMAL_MISSING =
    "ThermalCorrectionParams::ParseFile    Error opening file: missing.txt\n";
const std::string THERMAL_WARNING =
    "ThermalCorrectionParams::ParseFile    Invalid Key Pair  Key: BAD  value:  2\n";
// The size check wants 2048 rows, so the 3-row small.txt always fails it.
const std::string SMALL_MATRIX = "stray_light_correction   ERROR:  SizeFound: 3  Expected: 2048\n";
const std::string RAGGED =
    "StrayLightCorrMatrix::ParseStrayLightLile  Length of row: 1 len: 1 FirstRow Len: 2";
const std::string SUFFIX_ERROR = "Parameter 'I' may not contain a folder separator: ../up";

// -wZ is split into -w with value Z and reported as unrecognised, so with -q the count is two.
// After -q, -X still reads small.txt: its size complaint is printed, yet the count stays 1.
// EmptyDistances and SideOptionAtTheEnd give no positionals at all, which shows that option errors
// are reported before the positional count. argc counts the program name, so 1 + 2 + 5 = 8 and 1 +
// 6 + 7 = 14.
INSTANTIATE_TEST_SUITE_P(
    Brosnel, ArgumentErrors,
    testing::Values(
        ArgumentCase{"DashLetterIsAnOptionNotAValue", with_six({"-Z", "-x", "-A", "Port"}),
                     "Unrecognized Option: -x\nError: 1 input argument problematic.\n" + END},
        ArgumentCase{"JoinedAndUnknownOptionsCountTwo", with_six({"-wZ", "-q", "-A", "Port"}),
                     "Unrecognized Option: -w\nUnrecognized Option: -q\n"
                     "Error: 2 input arguments problematic.\n" +
                         END},
        ArgumentCase{"LaterOptionsStillApplyAfterAnUnknownOne",
                     with_six({"-q", "-X", "small.txt", "-A", "Port"}),
                     "Unrecognized Option: -q\n" + SMALL_MATRIX +
                         "Error: 1 input argument problematic.\n" + END},
        ArgumentCase{"DistancesWithoutComma", with_six({"-C", "130", "-A", "Port"}),
                     C_ERROR + "\n" + END + HANDLER + C_ERROR + "\n"},
        ArgumentCase{"EmptyDistances",
                     {"-C", "", "-A", "Port"},
                     C_ERROR + "\n" + END + HANDLER + C_ERROR + "\n"},
        ArgumentCase{"NoSide", with_six({"-I", "CX"}), NO_SIDE + END},
        ArgumentCase{"SideOptionAtTheEnd", {"-I", "CX", "-A"}, NO_SIDE + END},
        ArgumentCase{"UnknownSide", with_six({"-A", "port"}),
                     "Side: port\nError: the side must be either \"Port\" or \"Starboard\"\n" +
                         END},
        ArgumentCase{"FivePositionals",
                     {"-A", "Port", "1", "a", "a", "w", "l"},
                     USAGE + "argc = 8\nSource code in Corvex Firmware Controller frames file\n" +
                         END},
        ArgumentCase{"SevenPositionalsAfterReadingTheOptionFiles",
                     {"-S", "thermal.txt", "-X", "small.txt", "-A", "Starboard", "1", "a", "a", "w",
                      "l", "p", "extra"},
                     THERMAL_WARNING + SMALL_MATRIX + USAGE +
                         "argc = 14\nSource code in Corvex Firmware Controller frames file\n" +
                         END},
        ArgumentCase{"MissingThermalFile", with_six({"-S", "missing.txt", "-A", "Port"}),
                     THERMAL_MISSING + "\n" + END + HANDLER + THERMAL_MISSING + "\n"},
        ArgumentCase{"RaggedStrayLightMatrix", with_six({"-A", "Port", "-X", "ragged.txt"}),
                     RAGGED + "\n" + END + HANDLER + RAGGED + "\n"},
        ArgumentCase{"SuffixThatLeavesTheOutputFolder", with_six({"-I", "../up", "-A", "Port"}),
                     SUFFIX_ERROR + "\n" + END + HANDLER + SUFFIX_ERROR + "\n"}),
    [](const testing::TestParamInfo<ArgumentCase>& info) { return info.param.name; });

// A question is not a run: the help goes to standard output and no program object is made, so
// neither its line nor any file appears.
TEST(BrosnelHelp, EitherSpellingPrintsTheWholeHelpAndExitsWithZero) {
    // The third spelling adds -h to an otherwise complete command line, and the help is still all
    // that happens.
    for (const Texts& arguments : {Texts{"-h"}, Texts{"--help"}, with_six({"-A", "Port", "-h"})}) {
        TempDir dir;
        const ProgramResult result = run_brosnel_program(dir.path(), arguments);
        EXPECT_EQ(result.exit_code, 0);
        EXPECT_EQ(result.err, "");
        // rfind with position 0 matches only at the start, so this checks that the text begins
        // with "usage: ".
        EXPECT_EQ(result.out.rfind("usage: ", 0), 0u) << result.out;
        // Only characteristic pieces are checked, so the help wording can change elsewhere without
        // breaking the test.
        for (const char* part :
             {" [options] CorvexSN DarkDataFile LightDataFile SpecCoefFile "
              "LampFile TargetFile\n",
              "\n  -A SIDE ", "(default 130,50)", "\n  -h, --help ", "\nExample:\n  "})
            EXPECT_NE(result.out.find(part), std::string::npos) << part << "\n" << result.out;
        EXPECT_FALSE(std::filesystem::exists(dir.path() / "CalFiles"));
    }
}

} // namespace
} // namespace brosnel_test
