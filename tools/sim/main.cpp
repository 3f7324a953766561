// selkora-sim: a simulated instrument on a pseudo-terminal or on UDP, for demonstrations and
// end-to-end tests of the drivers.
#include "output.h"
#include "profile.h"
#include "replay.h"
#include "simulation.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <iomanip>
#include <iostream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace selkora::sim;

namespace {

const char* const USAGE =
    "usage: selkora-sim PROFILE (--pty LINK | --udp HOST:PORT) [--rate HZ] [--count N]\n"
    "                   [--seed N] [--split] [profile options]\n"
    "       selkora-sim replay FILE (--pty LINK | --udp HOST:PORT) [--speed X]\n"
    "                   [--terminator TEXT]\n"
    "       selkora-sim [PROFILE] --help\n";

// Printed with the reason of a wrong command line.
const char* const SHORT_USAGE = "usage: selkora-sim PROFILE (--pty LINK | --udp HOST:PORT) "
                                "[options]   (selkora-sim --help for more)\n";

const char* const COMMON_OPTIONS =
    "  --pty LINK           create a pseudo-terminal and the symbolic link LINK to the end a\n"
    "                       logger opens as its serial port; the profile hears what it writes\n"
    "  --udp HOST:PORT      send each packet as one datagram to HOST:PORT (IPv4 or localhost)\n"
    "  --rate HZ            packets per second (default: the profile's own rate)\n"
    "  --count N            go silent after N packets, keeping the line open (default: never)\n"
    "  --seed N             seed of the simulated values (default 1)\n"
    "  --split              send each packet in two writes cut at a random point\n"
    "  -h, --help           print this help (after PROFILE: the profile's own options)\n";

std::atomic<bool> g_stop{false};

void request_stop(int) {
    g_stop = true;
}

struct Arguments {
    std::string profile; // or "replay"
    std::string replay_file;
    std::optional<std::string> pty, udp;
    Settings settings;
    double speed = 1.0;
    std::string terminator = "\r\n";
    std::vector<std::string> profile_options;
    bool help = false;
};

// "\r\n" written on a command line as the four characters \ r \ n.
std::string unescape(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'r' ? '\r' : c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

bool is_help(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

Arguments parse(const std::vector<std::string>& args) {
    Arguments a;
    if (!args.empty() && is_help(args[0])) {
        a.help = true;
        return a;
    }
    if (args.empty())
        throw std::invalid_argument("no PROFILE given");
    a.profile = args[0];
    if (a.profile != "replay" && profiles().count(a.profile) == 0)
        throw std::invalid_argument("unknown profile " + a.profile);
    if (std::any_of(args.begin() + 1, args.end(), is_help)) {
        a.help = true;
        return a;
    }
    std::size_t i = 1;
    if (a.profile == "replay") {
        if (args.size() < 2)
            throw std::invalid_argument("replay needs a FILE");
        a.replay_file = args[1];
        i = 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& option = args[i];
        const auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size())
                throw std::invalid_argument(option + " needs a value");
            return args[++i];
        };
        if (option == "--pty")
            a.pty = value();
        else if (option == "--udp")
            a.udp = value();
        else if (option == "--rate")
            a.settings.rate = std::stod(value());
        else if (option == "--count")
            a.settings.count = std::stoull(value());
        else if (option == "--seed")
            a.settings.seed = std::stoull(value());
        else if (option == "--speed")
            a.speed = std::stod(value());
        else if (option == "--terminator")
            a.terminator = unescape(value());
        else if (option == "--split")
            a.settings.split = true;
        else
            a.profile_options.push_back(option);
    }
    if (a.pty.has_value() == a.udp.has_value())
        throw std::invalid_argument("give one of --pty LINK and --udp HOST:PORT");
    if ((a.settings.rate && *a.settings.rate <= 0) || a.speed <= 0)
        throw std::invalid_argument("--rate and --speed must be positive");
    return a;
}

void print_help() {
    std::cout << USAGE
              << "\nA simulated instrument on a pseudo-terminal or on UDP, for demonstrations and "
                 "tests.\n\nOptions:\n"
              << COMMON_OPTIONS
              << "  --speed X            replay: play the log X times faster (default 1)\n"
                 "  --terminator TEXT    replay: bytes after each packet, with \\r \\n \\t "
                 "(default \\r\\n)\n\nProfiles:\n";
    for (const auto& [name, entry] : profiles())
        std::cout << "  " << std::left << std::setw(19) << name << entry.summary << "\n";
    std::cout << "  " << std::setw(19) << "replay FILE"
              << "a raw text log (.raw) played at its recorded pace\n"
                 "\nExample:\n  selkora-sim generic --pty /tmp/ttySIM --rate 4\n";
}

void print_profile_help(const std::string& name) {
    if (name == "replay") {
        print_help();
        return;
    }
    const ProfileEntry& entry = profiles().at(name);
    std::cout << "usage: selkora-sim " << name << " (--pty LINK | --udp HOST:PORT) [--rate HZ]"
              << " [--count N] [--seed N] [--split]\n                   " << entry.usage << "\n\n"
              << entry.summary << "\n\nOptions of " << name << ":\n"
              << entry.options << "\nCommon options:\n"
              << COMMON_OPTIONS << "\nExample:\n  " << entry.example << "\n";
}

int run(const Arguments& a, Profile* profile, Output& output) {
    output.stop_when(g_stop);
    if (!profile) {
        const auto sent = replay_raw_log(a.replay_file, output, a.speed, a.terminator, g_stop);
        std::fprintf(stderr, "selkora-sim: %llu packets replayed\n",
                     static_cast<unsigned long long>(sent));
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
    std::unique_ptr<Profile> profile;
    try {
        arguments = parse(std::vector<std::string>(argv + 1, argv + argc));
        if (arguments.help) {
            if (arguments.profile.empty())
                print_help();
            else
                print_profile_help(arguments.profile);
            return 0;
        }
        if (arguments.profile != "replay") {
            ProfileOptions options(arguments.profile, arguments.profile_options);
            profile = profiles().at(arguments.profile).make(options, arguments.settings);
        }
    } catch (const std::invalid_argument& e) {
        std::cerr << SHORT_USAGE << "selkora-sim: " << e.what() << "\n";
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "selkora-sim: " << e.what() << "\n";
        return 1;
    }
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
