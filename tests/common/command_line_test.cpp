// The shared command line: what a program declares is what its help shows, and every wrong
// command line ends in the usage line and a reason that names the argument at fault.
#include "common/command_line.h"

#include <gtest/gtest.h>

using namespace selkora;

namespace {

// An empty status means parsing let the program go on. Otherwise it holds the exit code: 0 after
// help and 2 after a wrong command line.
struct Outcome {
    std::optional<int> status;
    std::string out, err;
};

// A small program of both shapes: plain options, or a first argument naming a subcommand.
struct Program {
    // The third argument is the example printed under "Example:" in the help.
    cli::CommandLine line{"selkora-demo", "Demonstrates the command line",
                          "selkora-demo --rate 4 data.raw"};
    // These starting values are the defaults that help prints, such as "(default 1.0)" and
    // "(default 10)".
    double rate = 1.0;
    std::uint64_t count = 10;
    std::optional<std::string> out;
    bool quiet = false;
    std::vector<std::string> files;
    CLI::App* lamp = nullptr;
    int head = 0;
    std::vector<std::string> cals;

    // --head is required on the subcommand, and --cal collects every occurrence in order.
    Program() {
        cli::option(line.app(), "--rate", rate, "HZ", "packets per second");
        cli::option(line.app(), "-n,--count", count, "N", "packets to send");
        cli::option(line.app(), "--out", out, "DIR", "output folder (default: beside each input)");
        cli::flag(line.app(), "--quiet", quiet, "print nothing");
        cli::arguments(line.app(), "FILE", files, "recordings");
        lamp = &line.add_subcommand("lamp", "calibration files of one head",
                                    "selkora-demo lamp --head 1001 --cal a.cal");
        cli::option(*lamp, "--head", head, "SN", "serial number of the head")->required();
        cli::repeated_option(*lamp, "--cal", cals, "PATH", "a definition file (repeatable)");
    }

    // Both streams are captured only for the duration of parse, so help text and errors land in
    // the Outcome.
    Outcome run(const std::vector<std::string>& arguments) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        Outcome outcome;
        outcome.status = line.parse(arguments);
        outcome.out = testing::internal::GetCapturedStdout();
        outcome.err = testing::internal::GetCapturedStderr();
        return outcome;
    }
};

} // namespace

TEST(CommandLine, OptionsFillTheirVariablesInAnyOrderAndTheLastRepeatedOneWins) {
    Program p;
    // Options and files can be mixed. The files are kept in order, and the second --rate replaces
    // the first.
    const Outcome r = p.run(
        {"a.raw", "--rate", "2.5", "-n", "3", "--quiet", "b.raw", "--rate", "4", "--out", "x"});
    ASSERT_FALSE(r.status.has_value()) << r.err;
    EXPECT_EQ(p.rate, 4.0);
    EXPECT_EQ(p.count, 3u);
    EXPECT_EQ(p.out, "x");
    EXPECT_TRUE(p.quiet);
    EXPECT_EQ(p.files, (std::vector<std::string>{"a.raw", "b.raw"}));
    EXPECT_EQ(p.line.chosen(), nullptr);
}

TEST(CommandLine, ASubcommandTakesItsOwnOptionsAndTheProgramsAfterIt) {
    Program p;
    // A main-program option after the subcommand's options still fills its variable, so rate
    // becomes 3.
    const Outcome r =
        p.run({"lamp", "--cal", "a.cal", "--head", "1001", "--cal", "b.cal", "--rate", "3"});
    ASSERT_FALSE(r.status.has_value()) << r.err;
    EXPECT_EQ(p.line.chosen(), p.lamp);
    EXPECT_EQ(p.head, 1001);
    EXPECT_EQ(p.cals, (std::vector<std::string>{"a.cal", "b.cal"}));
    EXPECT_EQ(p.rate, 3.0);
}

TEST(CommandLine, HelpShowsUsageEveryOptionWithItsDefaultAndAnExample) {
    Program p;
    for (const char* flag : {"-h", "--help"}) {
        const Outcome r = p.run({flag});
        // Help exits with 0 and prints only to standard output.
        EXPECT_EQ(r.status, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out.rfind("usage: selkora-demo [SUBCOMMAND] [options] [FILE...]\n", 0), 0u)
            << r.out;
        for (const char* row :
             {"\nSubcommands:\n  lamp ", "\n  FILE... ", "\n  --rate HZ ", "(default 1.0)",
              "\n  -n, --count N ", "(default 10)", "(default: beside each input)", "\n  --quiet ",
              "\n  -h, --help ", "\nExample:\n  selkora-demo --rate 4 data.raw\n"})
            EXPECT_NE(r.out.find(row), std::string::npos) << row << "\n" << r.out;
    }
    // The subcommand's usage line shows its required option. Its help also lists the main
    // program's options under their own heading.
    const Outcome sub = Program().run({"lamp", "--help"});
    EXPECT_EQ(sub.status, 0);
    EXPECT_EQ(sub.out.rfind("usage: selkora-demo lamp --head SN [options]\n", 0), 0u) << sub.out;
    for (const char* row : {"\n  --head SN ", "(required)", "\n  --cal PATH ",
                            "\nOptions of selkora-demo:\n  --rate HZ ",
                            "\nExample:\n  selkora-demo lamp --head 1001 --cal a.cal\n"})
        EXPECT_NE(sub.out.find(row), std::string::npos) << row << "\n" << sub.out;
}

TEST(CommandLine, AWrongCommandLineGivesTheUsageLineAndAReasonNamingTheArgument) {
    // Each case must exit with 2, print nothing to standard output, start the error output with
    // the usage line, and follow it with a line "selkora-demo: " plus the reason.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--speed", "2"}, "unknown option --speed"},
        {{"lamp", "--head", "1", "--bogus"}, "unknown option --bogus"},
        {{"--rate", "abc"}, "--rate takes a number, not 'abc'"},
        {{"--rate", "nan"}, "--rate takes a number, not 'nan'"},
        {{"-n", "1.5"}, "--count takes a whole number, not '1.5'"},
        {{"-n", "-1"}, "--count is out of range: -1"},
        {{"lamp", "--head", "x"}, "--head takes a whole number, not 'x'"},
        {{"--out"}, "--out needs a value"},
        {{"lamp"}, "--head is required"},
    };
    for (const auto& [arguments, reason] : cases) {
        Program p;
        const Outcome r = p.run(arguments);
        EXPECT_EQ(r.status, 2) << reason;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("usage: selkora-demo", 0), 0u) << r.err;
        EXPECT_NE(r.err.find("\nselkora-demo: " + reason + "\n"), std::string::npos) << r.err;
    }
}

TEST(CommandLine, AnUnknownSubcommandIsNamedWithTheProgramsOwnWord) {
    cli::CommandLine line("selkora-sim", "A simulated instrument", "selkora-sim generic");
    line.add_subcommand("generic", "ASCII lines", "selkora-sim generic --pty /tmp/ttySIM");
    // Renames the subcommand heading and the word used in errors, here "profile".
    line.set_subcommand_heading("Profiles", "profile");
    testing::internal::CaptureStderr();
    EXPECT_EQ(line.parse(std::vector<std::string>{"teleporter"}), 2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("selkora-sim: unknown profile 'teleporter'\n"), std::string::npos) << err;
}
