// selkora-sim: a simulated instrument on a pseudo-terminal or on UDP, for demonstrations and
// end-to-end tests of the drivers.
#include "output.h"
#include "pacing.h"
#include "profile.h"
#include "replay.h"

#include <csignal>
#include <cstdio>
#include <iostream>
#include <optional>
#include <random>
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
    "With --count, the simulator goes silent after N packets and keeps the line open until\n"
    "it is interrupted. --split sends each packet in two writes cut at a random point.\n";

std::atomic<bool> g_stop{false};

void request_stop(int) { g_stop = true; }

struct Arguments {
    std::string profile; // or "replay"
    std::string replay_file;
    std::optional<std::string> pty, udp;
    std::optional<double> rate;
    std::optional<std::uint64_t> count;
    std::uint64_t seed = 1;
    bool split = false;
    double speed = 1.0;
    std::string terminator = "\r\n";
    std::vector<std::string> profile_options;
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

Arguments parse(const std::vector<std::string>& args) {
    if (args.empty())
        throw std::invalid_argument("no PROFILE given");
    Arguments a;
    a.profile = args[0];
    std::size_t i = 1;
    if (a.profile == "replay") {
        if (args.size() < 2)
            throw std::invalid_argument("replay needs a FILE");
        a.replay_file = args[1];
        i = 2;
    }
    for (; i < args.size(); ++i) {
        const std::string& option = args[i];
        const bool has_value = i + 1 < args.size();
        const auto value = [&]() -> const std::string& {
            if (!has_value)
                throw std::invalid_argument(option + " needs a value");
            return args[++i];
        };
        if (option == "--pty")
            a.pty = value();
        else if (option == "--udp")
            a.udp = value();
        else if (option == "--rate")
            a.rate = std::stod(value());
        else if (option == "--count")
            a.count = std::stoull(value());
        else if (option == "--seed")
            a.seed = std::stoull(value());
        else if (option == "--speed")
            a.speed = std::stod(value());
        else if (option == "--terminator")
            a.terminator = unescape(value());
        else if (option == "--split")
            a.split = true;
        else
            a.profile_options.push_back(option);
    }
    if (a.pty.has_value() == a.udp.has_value())
        throw std::invalid_argument("give one of --pty LINK and --udp HOST:PORT");
    if ((a.rate && *a.rate <= 0) || a.speed <= 0)
        throw std::invalid_argument("--rate and --speed must be positive");
    return a;
}

void send_packet(Output& output, const std::string& packet, bool split, std::mt19937_64& random) {
    if (!split || packet.size() < 2) {
        output.send(packet);
        return;
    }
    const std::size_t cut = std::uniform_int_distribution<std::size_t>(1, packet.size() - 1)(random);
    output.send(std::string_view(packet).substr(0, cut));
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    output.send(std::string_view(packet).substr(cut));
}

int simulate(const Arguments& a, Output& output) {
    const auto factory = profiles().find(a.profile);
    if (factory == profiles().end())
        throw std::invalid_argument("unknown profile " + a.profile);
    const auto profile = factory->second(a.profile_options);
    const double rate = a.rate.value_or(profile->default_rate());
    // Separate streams, so the packets are the same whether or not they are split.
    std::mt19937_64 random(a.seed);
    std::mt19937_64 split_random(a.seed + 1);
    const Pacer pacer;
    std::uint64_t index = 0;
    while (!a.count || index < *a.count) {
        if (!pacer.sleep_until(static_cast<double>(index) / rate, g_stop))
            return 0;
        send_packet(output, profile->packet(index, random), a.split, split_random);
        ++index;
    }
    std::fprintf(stderr, "selkora-sim: %llu packets sent\n", static_cast<unsigned long long>(index));
    while (!g_stop)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    try {
        arguments = parse(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const std::exception& e) {
        std::cerr << USAGE << "selkora-sim: " << e.what() << "\n";
        return 2;
    }
    std::signal(SIGINT, request_stop);
    std::signal(SIGTERM, request_stop);
    std::signal(SIGPIPE, SIG_IGN);
    try {
        const auto output = arguments.pty ? make_pty_output(*arguments.pty)
                                          : make_udp_output(*arguments.udp);
        if (arguments.profile != "replay")
            return simulate(arguments, *output);
        const auto sent = replay_raw_log(arguments.replay_file, *output, arguments.speed,
                                         arguments.terminator, g_stop);
        std::fprintf(stderr, "selkora-sim: %llu packets replayed\n",
                     static_cast<unsigned long long>(sent));
        while (!g_stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "selkora-sim: " << e.what() << "\n";
        return 1;
    }
}
