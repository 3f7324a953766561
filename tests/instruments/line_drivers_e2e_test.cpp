// selkora-logger with the NMEA and TaraTSG drivers against their selkora-sim profiles on a
// pseudo-terminal: every line sent while the logger logs is in the raw log, and the products
// log holds the values of the good ones.
#include "../tools/child_process.h"
#include "../tools/logger_files.h"
#include "profile_options.h"
#include "taratsg_profile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>
#include <random>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

constexpr std::size_t TIME_FIELD = 23; // yyyy/mm/dd HH:MM:SS.fff

// A logger run of one instrument against `selkora-sim PROFILE --pty`, stopped once the products
// log holds `rows` records.
struct LoggedRun {
    std::vector<std::string> raw, products; // records: time, then the packet or the values
};

LoggedRun log_simulator(const TempDir& dir, const Map& entry,
                        const std::vector<std::string>& sim_arguments, std::size_t rows) {
    const fs::path config = dir.path() / "selkora_cfg.json", logs = dir.path() / "logs",
                   port = dir.path() / "port";
    Map logged = entry;
    logged["log_path"] = logs.string();
    logged["log_raw"] = true;
    logged["log_products"] = true;
    write_single_instrument_config(config, "9e4f7a10-bb1a-11ef-9d4e-0242ac120002", logged);
    std::vector<std::string> arguments = sim_arguments;
    arguments.insert(arguments.begin() + 1, {"--pty", port.string()});
    ChildProcess sim("selkora-sim", arguments, dir.path() / "sim.out");
    EXPECT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    EXPECT_TRUE(eventually([&] { return log_records(logs, ".csv").size() >= rows; }))
        << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    EXPECT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");
    LoggedRun run{log_records(logs, ".raw"), log_records(logs, ".csv")};
    // Logging starts just after the port opens: a packet on that edge may have its products row
    // without its raw line.
    if (!run.raw.empty())
        std::erase_if(run.products, [&](const std::string& row) {
            return row.substr(0, TIME_FIELD) < run.raw.front().substr(0, TIME_FIELD);
        });
    return run;
}

std::string without_time(const std::string& record) {
    return record.substr(TIME_FIELD + 1);
}

// ---------------------------------------------------------------- NMEA

// Where the logged fields stand in the sentences the simulator sends (field 0 follows the
// address); -1 where the sentence has none.
struct SentenceLayout {
    int timestamp, lat, lon, spd_over_grnd, heading, num_sats;
};

const std::map<std::string, SentenceLayout> LAYOUTS = {
    {"GGA", {0, 1, 3, -1, -1, 6}},     {"RMC", {0, 2, 4, 6, -1, -1}},
    {"ZDA", {0, -1, -1, -1, -1, -1}},  {"HDT", {-1, -1, -1, -1, 0, -1}},
    {"VTG", {-1, -1, -1, -1, -1, -1}}, {"GSA", {-1, -1, -1, -1, -1, -1}},
};

bool checksum_holds(const std::string& sentence) {
    const std::size_t star = sentence.find('*');
    unsigned sum = 0;
    for (std::size_t k = 1; k < star; ++k)
        sum ^= static_cast<unsigned char>(sentence[k]);
    return star != std::string::npos && std::stoul(sentence.substr(star + 1), nullptr, 16) == sum;
}

std::string printed(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

// ddmm.mmmm (or dddmm.mmmm) with its hemisphere, in signed degrees.
std::string degrees(const std::vector<std::string>& fields, int index, int degree_digits) {
    if (index < 0)
        return "nan";
    const std::string& text = fields[static_cast<std::size_t>(index)];
    const double value = std::stod(text.substr(0, degree_digits)) +
                         std::stod(text.substr(static_cast<std::size_t>(degree_digits))) / 60;
    const char hemisphere = fields[static_cast<std::size_t>(index) + 1][0];
    return printed("%.5f", hemisphere == 'S' || hemisphere == 'W' ? -value : value);
}

// The products values of a sentence: timestamp, latitude, longitude, spd_over_grnd, heading,
// num_sats.
std::string expected_values(const std::string& sentence) {
    const SentenceLayout& at = LAYOUTS.at(sentence.substr(3, 3));
    const auto fields = split(sentence.substr(7, sentence.find('*') - 7), ',');
    const auto field = [&](int index) { return fields[static_cast<std::size_t>(index)]; };
    return (at.timestamp < 0 ? "nan" : field(at.timestamp)) + "," + degrees(fields, at.lat, 2) +
           "," + degrees(fields, at.lon, 3) + "," +
           (at.spd_over_grnd < 0 ? "nan" : printed("%.1f", std::stod(field(at.spd_over_grnd)))) +
           "," + (at.heading < 0 ? "nan" : printed("%.2f", std::stod(field(at.heading)))) + "," +
           (at.num_sats < 0 ? "nan" : std::to_string(std::stoi(field(at.num_sats))));
}

// ---------------------------------------------------------------- TaraTSG

// The lines `selkora-sim taratsg` sends with these options, without their line ends.
std::vector<std::string> taratsg_lines(const std::vector<std::string>& options, std::size_t count) {
    sim::ProfileOptions parsed("taratsg", options);
    auto profile = sim::make_taratsg_profile(parsed, {});
    std::mt19937_64 random(sim::Settings{}.seed);
    std::vector<std::string> lines;
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::string line = profile->packet(i, random);
        lines.push_back(line.substr(0, line.size() - 2));
    }
    return lines;
}

} // namespace

TEST(NMEAEndToEnd, LogsTheFieldsOfEveryGoodSentenceOfTheSimulatedReceiver) {
    TempDir dir;
    const Map entry{{"module", "nmea"},
                    {"manufacturer", "Generic"},
                    {"model", "GPS"},
                    {"serial_number", "N1"},
                    {"variable_names", List{"timestamp", "latitude", "longitude", "spd_over_grnd",
                                            "heading", "num_sats"}},
                    {"variable_types", List{"str", "float", "float", "float", "float", "int"}},
                    {"variable_units", List{"hhmmss", "deg", "deg", "knots", "deg", "1"}},
                    {"variable_precision", List{"%s", "%.5f", "%.5f", "%.1f", "%.2f", "%d"}}};
    // Each sentence comes in two writes; sentences 7, 14, ... carry a wrong checksum.
    const LoggedRun run = log_simulator(
        dir, entry, {"nmea", "--rate", "30", "--bad-checksum-every", "7", "--split"}, 24);

    std::size_t next_row = 0, bad = 0;
    for (const auto& record : run.raw) {
        const std::string sentence = without_time(record);
        if (!checksum_holds(sentence)) {
            ++bad;
            continue;
        }
        ASSERT_LT(next_row, run.products.size()) << sentence;
        const std::string& row = run.products[next_row++];
        EXPECT_EQ(row.substr(0, TIME_FIELD), record.substr(0, TIME_FIELD));
        EXPECT_EQ(without_time(row), expected_values(sentence)) << sentence;
    }
    EXPECT_EQ(next_row, run.products.size());
    EXPECT_GE(bad, 2U);
}

TEST(TaraTSGEndToEnd, LogsTheSimulatedLinesInOrderAndLeavesOutTheCorruptedOnes) {
    TempDir dir;
    const Map entry{
        {"module", "taratsg"}, {"manufacturer", "Tara"}, {"model", "TSG"}, {"serial_number", "T1"}};
    const std::vector<std::string> options{"--corrupt-every", "5"};
    std::vector<std::string> sim_arguments{"taratsg", "--rate", "20"};
    sim_arguments.insert(sim_arguments.end(), options.begin(), options.end());
    const LoggedRun run = log_simulator(dir, entry, sim_arguments, 20);

    // The logger may have opened the port after the first lines; from its first raw line on,
    // every line sent is logged in order.
    const auto sent = taratsg_lines(options, 5000);
    ASSERT_FALSE(run.raw.empty());
    const auto first = std::find(sent.begin(), sent.end(), without_time(run.raw.front()));
    ASSERT_NE(first, sent.end()) << run.raw.front();
    ASSERT_LE(run.raw.size(), static_cast<std::size_t>(sent.end() - first));
    std::vector<std::string> good_values;
    for (std::size_t k = 0; k < run.raw.size(); ++k) {
        const std::string& line = *(first + static_cast<long>(k));
        EXPECT_EQ(without_time(run.raw[k]), line);
        if (line.find("??") != std::string::npos)
            continue;
        std::string values;
        for (const auto& field : split(line, ','))
            values += (values.empty() ? "" : ",") + field.substr(field.find('=') + 2);
        good_values.push_back(values);
    }
    std::vector<std::string> logged_values;
    for (const auto& row : run.products)
        logged_values.push_back(without_time(row));
    EXPECT_EQ(logged_values, good_values);
    EXPECT_LT(good_values.size(), run.raw.size());
}
