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

struct Outcome {
    int status;
    std::string out, err;
};

class ProgramHelp : public ::testing::Test {
protected:
    TempDir dir;

    Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
        ChildProcess child(program, arguments, dir.path() / "out", dir.path() / "err");
        const int status = child.wait();
        return {status, read_all(dir.path() / "out"), read_all(dir.path() / "err")};
    }

    // A whole help: usage first, every option and an example, nothing on standard error.
    void expect_help(const std::string& program, const std::vector<std::string>& arguments) {
        const Outcome r = run(program, arguments);
        const std::string what = program + " " + (arguments.empty() ? "" : arguments.front());
        EXPECT_EQ(r.status, 0) << what << r.err;
        EXPECT_EQ(r.out.rfind("usage: " + program, 0), 0u) << what << "\n" << r.out;
        EXPECT_NE(r.out.find("-h, --help"), std::string::npos) << what;
        EXPECT_NE(r.out.find("\nExample:\n  " + program), std::string::npos) << what << r.out;
        EXPECT_EQ(r.err, "") << what;
    }

    // A wrong command line: one usage line, then the program's name and the reason.
    void expect_usage_error(const std::string& program, const std::vector<std::string>& arguments,
                            const std::string& reason) {
        const Outcome r = run(program, arguments);
        EXPECT_EQ(r.status, 2) << program << " " << r.err;
        EXPECT_EQ(r.out, "");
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
    const auto start = help.find("\n" + heading + "\n");
    if (start == std::string::npos)
        return names;
    std::istringstream lines(help.substr(start + heading.size() + 2));
    std::string line;
    while (std::getline(lines, line) && !line.empty()) {
        std::istringstream words(line);
        std::string name;
        words >> name;
        names.push_back(name);
    }
    return names;
}

} // namespace

TEST_F(ProgramHelp, EveryProgramPrintsItsHelpWithEitherSpelling) {
    for (const char* flag : {"-h", "--help"}) {
        expect_help("selkora-logger", {flag});
        expect_help("selkora-sim", {flag});
        expect_help("selkora-convert", {flag});
        expect_help("selkora-process", {flag});
        expect_help("selkora", {flag});
    }
    const std::string logger = run("selkora-logger", {"--help"}).out;
    for (const char* option : {"--config FILE", "--port DEV", "--baudrate N", "--bytesize N",
                               "--parity P", "--stopbits N", "--timeout S", "--ip ADDR",
                               "--udp-port N", "--log-dir DIR", "--prefix TEXT", "INSTRUMENT"})
        EXPECT_NE(logger.find("\n  " + std::string(option)), std::string::npos) << option;
    EXPECT_NE(run("selkora", {"-h"}).out.find("\n  INSTRUMENT"), std::string::npos);
}

TEST_F(ProgramHelp, EveryProfileAndSubcommandExplainsItself) {
    const auto profiles = listed_names(run("selkora-sim", {"--help"}).out, "Profiles:");
    ASSERT_NE(std::find(profiles.begin(), profiles.end(), "generic"), profiles.end());
    for (const auto& profile : profiles)
        if (profile != "replay")
            expect_help("selkora-sim", {profile, "--help"});

    const auto subcommands = listed_names(run("selkora-convert", {"--help"}).out, "Subcommands:");
    ASSERT_NE(std::find(subcommands.begin(), subcommands.end(), "acs"), subcommands.end());
    for (const auto& name : subcommands) {
        expect_help("selkora-convert", {name, "-h"});
        const Outcome r = run("selkora-convert", {name, "--help"});
        EXPECT_EQ(r.out.rfind("usage: selkora-convert " + name + " ", 0), 0u) << r.out;
    }
}

TEST_F(ProgramHelp, AWrongCommandLineGivesTheUsageAndTheReason) {
    expect_usage_error("selkora-logger", {}, "give exactly one INSTRUMENT (a UUID or a position)");
    expect_usage_error("selkora-logger", {"0", "--speed", "2"}, "unknown option --speed");
    expect_usage_error("selkora-sim", {}, "no PROFILE given");
    expect_usage_error("selkora-sim", {"teleporter", "--pty", "x"}, "unknown profile teleporter");
    expect_usage_error("selkora-convert", {}, "no subcommand given");
    expect_usage_error("selkora-convert", {"teleport"}, "unknown subcommand 'teleport'");
    expect_usage_error("selkora-process", {"--kind", "pfw", "--cal", "c", "--teleport", "f"},
                       "unknown option --teleport");
}
