// selkora-sim: a simulated instrument on a pseudo-terminal or on UDP, for demonstrations and
// end-to-end tests of the drivers.
#include "common/command_line.h"
#include "output.h"
#include "profile.h"
#include "replay.h"
#include "simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace selkora::sim;
namespace cli = selkora::cli;

namespace {

// Written by the signal handler and read by the output, the replay, the simulation loop and run's
// idle wait; it is atomic so that the handler's write reaches those loops.
std::atomic<bool> g_stop{false};

// Only sets the flag; each loop that reads g_stop ends on its own.
void request_stop(int) {
    g_stop = true;
}

// pty and udp stay unset unless given, which lets main require exactly one of them.
struct Arguments {
    std::string replay_file;
    std::optional<std::string> pty, udp;
    Settings settings;
    double speed = 1.0;
    // The default is the escaped text itself, so both the default and a user's value go through
    // unescape in main.
    std::string terminator = "\\r\\n";
    ProfileOptions::Given profile_options;
};

// "\r\n" written on a command line as the four characters \ r \ n.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept: "ab\" stays "ab\".
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        // Any other escaped character loses its backslash: "\x" becomes "x" and "\\" becomes "\".
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

void declare(cli::CommandLine& line, Arguments& a) {
    CLI::App& app = line.app();
    cli::option(app, "--pty", a.pty, "LINK",
                "create a pseudo-terminal and the symbolic link LINK to the end a\n"
                "logger opens as its serial port; the profile hears what it writes");
    cli::option(app, "--udp", a.udp, "HOST:PORT",
                "send each packet as one datagram to HOST:PORT (IPv4 or localhost)");
    cli::option(app, "--rate", a.settings.rate, "HZ",
                "packets per second (default: the profile's own rate)");
    cli::option(app, "--count", a.settings.count, "N",
                "go silent after N packets, keeping the line open (default: never)");
    cli::option(app, "--seed", a.settings.seed, "N", "seed of the simulated values");
    cli::flag(app, "--split", a.settings.split,
              "send each packet in two writes cut at a random point");
    line.set_subcommand_heading("Profiles", "profile");
    // Each registered profile becomes a subcommand whose options are declared into the shared
    // profile_options.
    for (const auto& [name, entry] : profiles())
        declare_profile_options(
            line.add_subcommand(name, std::string(entry.summary), std::string(entry.example)),
            entry.options, a.profile_options);
    CLI::App& replay = line.add_subcommand(
        "replay", "a raw text log (.raw) played at its recorded pace",
        "selkora-sim replay logs/GEN001_20240315_093005.raw --pty /tmp/ttySIM --speed 10");
    cli::argument(replay, "FILE", a.replay_file, "the raw text log")->required();
    cli::option(replay, "--speed", a.speed, "X", "play the log X times faster");
    cli::option(replay, "--terminator", a.terminator, "TEXT",
                "bytes after each packet, with \\r \\n \\t");
}

int run(const Arguments& a, Profile* profile, Output& output) {
    output.stop_when(g_stop);
    // No profile means replay was chosen.
    if (!profile) {
        const auto sent = replay_raw_log(a.replay_file, output, a.speed, a.terminator, g_stop);
        std::fprintf(stderr, "selkora-sim: %llu packets replayed\n",
                     static_cast<unsigned long long>(sent));
        // Keeps the output, and with it the pseudo-terminal link, open after the log ends, until a
        // signal sets g_stop.
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    }
    simulate(*profile, output, a.settings, g_stop);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    cli::CommandLine line("selkora-sim",
                          "A simulated instrument on a pseudo-terminal or on UDP, for "
                          "demonstrations and tests",
                          "selkora-sim generic --pty /tmp/ttySIM --rate 4");
    declare(line, arguments);
    if (const auto status = line.parse(argc, argv))
        return *status;
    const CLI::App* chosen = line.chosen();
    if (!chosen)
        return line.usage_error("no PROFILE given");
    // Equal results mean both options or neither were given, and each case is an error.
    if (arguments.pty.has_value() == arguments.udp.has_value())
        return line.usage_error("give one of --pty LINK and --udp HOST:PORT");
    // --rate is checked only when given.
    if ((arguments.settings.rate && *arguments.settings.rate <= 0) || arguments.speed <= 0)
        return line.usage_error("--rate and --speed must be positive");
    arguments.terminator = unescape(arguments.terminator);
    std::unique_ptr<Profile> profile;
    try {
        // replay has no factory, so profile stays null and run takes the replay path.
        if (chosen->get_name() != "replay") {
            ProfileOptions options(chosen->get_name(), arguments.profile_options);
            profile = profiles().at(chosen->get_name()).make(options, arguments.settings);
        }
    } catch (const cli::UsageError& e) {
        return line.usage_error(e.what());
    } catch (const std::invalid_argument& e) {
        return line.usage_error(e.what());
    } catch (const std::exception& e) {
        std::cerr << "selkora-sim: " << e.what() << "\n";
        return 1;
    }
    // The handlers are installed only after parsing and profile creation. SIGPIPE is ignored so
    // that writing to a closed reader fails with an error that write_all or sendto turns into an
    // exception, instead of killing the process.
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const auto output =
            arguments.pty ? make_pty_output(*arguments.pty) : make_udp_output(*arguments.udp);
        return run(arguments, profile.get(), *output);
    } catch (const std::exception& e) {
        std::cerr << "selkora-sim: " << e.what() << "\n";
        return 1;
    }
}
