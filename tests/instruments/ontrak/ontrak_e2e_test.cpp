// selkora-logger driving selkora-sim ontrak over the serial route on a pseudo-terminal: the
// flows the simulated meters count and the relay positions the simulated module takes.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "ontrak_entry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <numeric>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

constexpr const char* UUID = "3f0d5c2b-bb1a-11ef-9d4e-0242ac120002";

} // namespace

TEST(OntrakEndToEnd, LogsTheSimulatedFlowsAndTheRelayPositionsTheModuleTook) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json", logs = dir.path() / "logs",
                   port = dir.path() / "port";
    Map entry = adu208(logs.string());
    entry["relay2_enabled"] = true;
    entry["relay2_mode"] = "Switch (two-wire)";
    entry["event_counter_channels_enabled"] = List{0, 1};
    entry["event_counter_k_factors"] = List{1381, 1381};
    entry["log_raw"] = true;
    entry["log_products"] = true;
    entry["variable_names"] = entry["variable_units"] = entry["variable_precision"] = List{""};
    write_single_instrument_config(config, UUID, entry);
    ChildProcess sim("selkora-sim", {"ontrak", "--pty", port.string(), "--flow", "3.0,5.0"},
                     dir.path() / "sim.out", dir.path() / "sim.err");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    ASSERT_TRUE(eventually([&] { return log_records(logs, ".csv").size() >= 12; }))
        << read_all(dir.path() / "logger.out") << read_all(dir.path() / "sim.err");
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto lines = log_lines(logs, ".csv");
    EXPECT_EQ(lines.at(0), "time,Pump(0),Switch(1),Switch(2),Flow(0),Flow(1)");
    EXPECT_EQ(lines.at(1), "yyyy/mm/dd HH:MM:SS.fff,0=OFF|1=ON,0=TOTAL|1=FILTERED,"
                           "0=TOTAL|1=FILTERED,L/min,L/min");
    const auto rows = log_records(logs, ".csv");
    // No flow over the time before the connection; then the meters' flows, each pulse count
    // over the time between two reads (averaged: a pulse more or less moves one reading; a
    // reply later than the time-out leaves a reading without flow).
    EXPECT_EQ(split(rows.front(), ',').at(4), "nan") << rows.front();
    std::vector<double> flows[2];
    bool switch_closed = false, switch_open = false;
    for (const auto& row : rows) {
        const auto fields = split(row, ',');
        ASSERT_EQ(fields.size(), 6U) << row;
        EXPECT_EQ(fields[1], "False") << row; // the pump skips its first hour
        EXPECT_EQ(fields[2], fields[3]) << row;
        (fields[2] == "True" ? switch_closed : switch_open) = true;
        for (int k = 0; k < 2; ++k)
            if (fields[4 + k] != "nan")
                flows[k].push_back(std::stod(fields[4 + k]));
    }
    for (const auto& [readings, flow] : {std::pair{flows[0], 3.0}, std::pair{flows[1], 5.0}}) {
        ASSERT_GE(readings.size(), 8U);
        EXPECT_NEAR(std::accumulate(readings.begin(), readings.end(), 0.0) /
                        static_cast<double>(readings.size()),
                    flow, flow / 10);
    }

    // The module took the commands: the one-wire switch closes relay 1 in its hourly slot, the
    // two-wire switch closes relay 2 or, to open the valve, relay 3; the pump stays open.
    const std::string changes = read_all(dir.path() / "sim.err");
    EXPECT_EQ(changes.find("relay 0 "), std::string::npos) << changes;
    EXPECT_EQ(changes.find("relay 1 closed") != std::string::npos, switch_closed) << changes;
    EXPECT_EQ(changes.find("relay 2 closed") != std::string::npos, switch_closed) << changes;
    EXPECT_EQ(changes.find("relay 3 closed") != std::string::npos, switch_open) << changes;

    // Each reading is in the raw log: relay positions, then each counter's read time and count.
    const auto raw = log_records(logs, ".raw");
    ASSERT_EQ(raw.size(), rows.size());
    const auto first = split(raw.front(), ',');
    ASSERT_EQ(first.size(), 8U) << raw.front();
    EXPECT_EQ(first[1], "False");
}
