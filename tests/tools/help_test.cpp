// Every program explains itself: -h and --help print the usage, every option, profile or
// subcommand and an example on standard output with status 0; a wrong command line prints the
// one-line usage and the reason on standard error with status 2.
#include "../instruments/temp_dir.h"
#include "child_process.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace fs = std::filesystem;

namespace {

// `status` is ChildProcess::wait's result: the exit code, minus the signal number, or -1000 on a
// timeout.
struct Outcome {
    int status;
    std::string out, err;
};

// Every run writes to the same two files, out and err, in `dir`; they are truncated when the child
// starts, so each Outcome holds only that run's text.
class ProgramHelp : public ::testing::Test {
protected:
    TempDir dir;

    Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcess child(program, arguments, dir.path() / "out", dir.path() / "err");
        const int status = child.wait();
        // The files are read only after wait has reaped the child, so the child has stopped
        // writing to them.
        return {status, read_all(dir.path() / "out"), read_all(dir.path() / "err")};
    }

    // A whole help: usage first, every option and an example, nothing on standard error.
    void expect_help(const std::string& program, const std::vector<std::string>& arguments) {
        const Outcome r = run(program, arguments);
        // `what` labels each failure with the program and its first argument, so the loops below
        // show which call broke.
        const std::string what = program + " " + (arguments.empty() ? "" : arguments.front());
        EXPECT_EQ(r.status, 0) << what << r.err;
        // rfind with position 0 can match only at the start, so this checks that the help begins
        // with the usage line.
        EXPECT_EQ(r.out.rfind("usage: " + program, 0), 0u) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << what;
        // The example must be on its own line, after an Example: heading, indented two spaces and
        // starting with the program's name.
        EXPECT_NE(r.out.find("\nExample:\n  " + program), std::string::npos) << what << r.out;
        EXPECT_EQ(r.err, "") << what;
    }

    // A wrong command line: one usage line, then the program's name and the reason.
    void expect_usage_error(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& reason) {
        const Outcome r = run(program, arguments);
        EXPECT_EQ(r.status, 2) << program << " " << r.err;
        EXPECT_EQ(r.out, "");
        // Standard error must be exactly two lines: the usage line, then "program: reason"; a
        // third getline succeeds on any further line, even an empty one, while a final newline
        // alone is allowed.
        std::istringstream lines(r.err);
        std::string usage, message, rest;
        std::getline(lines, usage);
        std::getline(lines, message);
        EXPECT_EQ(usage.rfind("usage: " + program, 0), 0u) << r.err;
        EXPECT_EQ(message, program + ": " + reason) << r.err;
        EXPECT_FALSE(std::getline(lines, rest)) << r.err;
    }
};

// The names listed under `heading` (two-space indent, name first) up to the next blank line.
std::vector<std::string> listed_names(const std::string& help, const std::string& heading) {
    std::vector<std::string> names;
    // Searching for the heading between two newlines makes it match only as a whole line; skipping
    // heading.size() + 2 characters passes both newlines, so "x\nProfiles:\n  generic ...\n  acs
    // ...\n\n" gives {"generic", "acs"}.
    const auto start = help.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return names;
    // A missing heading gives an empty list, which the tests' ASSERTs on "generic" and "acs" then
    // turn into failures.
    std::istringstream lines(help.substr(start + heading.size() + 2));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name;
        // >> skips the two-space indent and stops at the first blank, so only the name is kept.
        words >> name;
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST_F(ProgramHelp, EveryProgramPrintsItsHelpWithEitherSpelling) {
    // Each of the seven programs is checked with both spellings of the flag.
    for (const char* flag : {"-h", "--help"}) {
        expect_help("selkora-logger", {flag});
        expect_help("selkora-sim", {flag});
        expect_help("selkora-convert", {flag});
        expect_help("selkora-process", {flag});
        expect_help("selkora-corvex", {flag});
        expect_help("selkora", {flag});
        expect_help("brosnel", {flag});
    }
    const std::string logger = run("selkora-logger", {"--help"}).out;
    // Each option must start a line of the help, indented two spaces, written with its value
    // placeholder.
    for (const char* option : {"--config FILE", "--port DEV", "--baudrate N", "--bytesize N",
                               "--parity P", "--stopbits N", "--timeout S", "--ip ADDR",
                               "--udp-port N", "--log-dir DIR", "--prefix TEXT", "INSTRUMENT"})
        EXPECT_NE(logger.find("\n  " + std::string(option)), std::string::npos) << option;
    EXPECT_NE(run("selkora", {"-h"}).out.find("\n  INSTRUMENT"), std::string::npos);
    EXPECT_NE(run("selkora", {"-h"}).out.find("\n  --config FILE"), std::string::npos);
    const std::string corvex = run("selkora-corvex", {"--help"}).out;
    for (const char* option : {"--config FILE", "--port DEV", "--reply-timeout S", "--send TEXT",
                               "--get-cfg", "--heads HEADS", "--list", "--download PATH"})
        EXPECT_NE(corvex.find("\n  " + std::string(option)), std::string::npos) << option;
}

TEST_F(ProgramHelp, EveryProfileAndSubcommandExplainsItself) {
    const auto profiles = listed_names(run("selkora-sim", {"--help"}).out, "Profiles:");
    ASSERT_NE(std::find(profiles.begin(), profiles.end(), "generic"), profiles.end());
    // Every listed profile except replay must answer PROFILE --help with a whole help of its own.
    for (const auto& profile : profiles)
        if (profile != "replay")
            expect_help("selkora-sim", {profile, "--help"});

    const auto subcommands = listed_names(run("selkora-convert", {"--help"}).out, "Subcommands:");
    ASSERT_NE(std::find(subcommands.begin(), subcommands.end(), "acs"), subcommands.end());
    for (const auto& name : subcommands) {
        expect_help("selkora-convert", {name, "-h"});
        const Outcome r = run("selkora-convert", {name, "--help"});
        // A subcommand's usage line must name the subcommand followed by a space, not only the
        // program.
        EXPECT_EQ(r.out.rfind("usage: selkora-convert " + name + " ", 0), 0u) << r.out;
    }
}

TEST_F(ProgramHelp, AWrongCommandLineGivesTheUsageAndTheReason) {
    struct Case {
        std::string program;
        std::vector<std::string> arguments;
        std::string reason;
    };
    // Each case is a program, its arguments and the exact reason expected after "program: " on the
    // second line of standard error.
    const std::vector<Case> cases = {
        {"selkora-logger", {}, "INSTRUMENT is required"},
        {"selkora-logger", {"0", "--speed", "2"}, "unknown option --speed"},
        {"selkora-logger",
         {"0", "--baudrate", "fast"},
         "--baudrate takes a whole number, not 'fast'"},
        {"selkora-logger", {"0", "--stopbits", "one"}, "--stopbits takes a number, not 'one'"},
        {"selkora-logger", {"0", "--parity", "X"}, "--parity: takes one of N, E, O, M, S, not 'X'"},
        {"selkora-logger", {"0", "--port"}, "--port needs a value"},
        {"selkora-sim", {}, "no PROFILE given"},
        {"selkora-sim", {"teleporter", "--pty", "x"}, "unknown profile 'teleporter'"},
        {"selkora-sim",
         {"generic", "--pty", "x", "--rate", "abc"},
         "--rate takes a number, not 'abc'"},
        {"selkora-sim",
         {"generic", "--pty", "x", "--seed", "1.5"},
         "--seed takes a whole number, not '1.5'"},
        {"selkora-sim",
         {"generic", "--pty", "x", "--corrupt-every", "x"},
         "--corrupt-every takes a whole number, not 'x'"},
        {"selkora-sim", {"generic", "--pty", "x", "--device", "y"}, "unknown option --device"},
        {"selkora-sim", {"acs", "--pty", "x"}, "--device is required"},
        {"selkora-sim", {"generic"}, "give one of --pty LINK and --udp HOST:PORT"},
        {"selkora-convert", {}, "no subcommand given"},
        {"selkora-convert", {"teleport"}, "unknown subcommand 'teleport'"},
        {"selkora-convert",
         {"acs", "--device", "a.dev", "--bogus", "a.bin"},
         "unknown option --bogus"},
        {"selkora-convert", {"acs", "a.bin"}, "--device is required"},
        {"selkora-convert",
         {"corvex-frames", "--kind", "selkora", "--dark-window", "two", "f.raw"},
         "--dark-window takes a whole number, not 'two'"},
        {"selkora-convert",
         {"corvex-frames", "--kind", "selkora", "--skip-bytes", "4", "f.raw"},
         "--skip-bytes is for --kind rudics"},
        {"selkora-corvex",
         {"0", "--list", "--reply-timeout", "soon"},
         "--reply-timeout takes a number, not 'soon'"},
        {"selkora-corvex", {"0", "--list", "--verbose"}, "unknown option --verbose"},
        {"selkora-corvex", {"0"}, "give at least one step"},
        {"selkora-process",
         {"--kind", "pfw", "--cal", "c", "--teleport", "f"},
         "unknown option --teleport"},
    };
    // Every case must end with status 2, write nothing on standard output and write exactly the
    // usage line and the reason on standard error.
    for (const Case& c : cases)
        expect_usage_error(c.program, c.arguments, c.reason);
}
