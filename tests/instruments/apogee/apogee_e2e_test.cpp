// selkora-logger polling an Apogee sensor over a pseudo-terminal: the simulator's sensor, then
// an independent Modbus RTU server (pymodbus) behind a socat pair.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <set>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Key for the single instrument entry in the generated config.
constexpr const char* UUID = "5a1c0e3e-bb1a-11ef-9d4e-0242ac120002";

// The PAR column of the products log.
std::vector<double> par_values(const fs::path& logs) {
    // Parses everything after the first comma of each record, which holds the PAR value.
    std::vector<double> values;
    for (const auto& row : log_records(logs, ".csv"))
        values.push_back(std::stod(row.substr(row.find(',') + 1)));
    return values;
}

class ApogeeEndToEnd : public ::testing::Test {
protected:
    TempDir dir;
    fs::path logs = dir.path() / "logs";
    fs::path config = dir.path() / "selkora_cfg.json";

    // Each test gets a fresh config naming one apogee instrument that logs raw replies and
    // products under logs.
    void SetUp() override {
        const Map entry{{"module", "apogee"},      {"manufacturer", "Apogee"},  {"model", "SQ-522"},
                        {"serial_number", "1042"}, {"log_path", logs.string()}, {"log_raw", true},
                        {"log_products", true}};
        write_single_instrument_config(config, UUID, entry);
    }

    // The logger on `port` with the driver's serial defaults but parity: pseudo-terminals
    // refuse parity bits.
    std::unique_ptr<ChildProcess> start_logger(const fs::path& port) {
        // Returned by pointer so each test can signal the logger and wait for its exit.
        return std::make_unique<ChildProcess>("selkora-logger",
                                              std::vector<std::string>{"--config", config.string(),
                                                                       "0", "--port", port.string(),
                                                                       "--parity", "N"},
                                              dir.path() / "logger.out");
    }
};

} // namespace

TEST_F(ApogeeEndToEnd, PollsTheSimulatedSensorAndCountsSpoiledReplies) {
    const fs::path port = dir.path() / "port";
    // The simulator is told to spoil every fifth reply.
    ChildProcess sim("selkora-sim",
                     {"apogee", "--pty", port.string(), "--split", "--corrupt-every", "5"},
                     dir.path() / "sim.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    auto logger = start_logger(port);
    ASSERT_TRUE(eventually([&] { return par_values(logs).size() >= 24; }))
        << read_all(dir.path() / "logger.out");
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(), 0) << read_all(dir.path() / "logger.out");

    // Reply k carries float(1000 + 800 sin(k/50)); replies 5, 10, ... had a spoiled CRC.
    const auto values = par_values(logs);
    std::set<long> seen;
    for (const double value : values) {
        long found = -1;
        // Finds the first k, scanning up from 0, whose float-rounded value matches within 6e-6.
        for (long k = 0; k < 2000 && found < 0; ++k)
            if (std::abs(value - static_cast<float>(1000 + 800 * std::sin(k / 50.0))) < 6e-6)
                found = k;
        ASSERT_GE(found, 0) << value;
        // Counting replies from 1, k = 4, 9, ... are the spoiled ones, so none of them may appear.
        EXPECT_NE((found + 1) % 5, 0) << found;
        seen.insert(found);
    }
    // Each logged value matched a different k, so no reply was logged twice.
    EXPECT_EQ(seen.size(), values.size());
    // Finding k = 0 means the very first reply reached the products log.
    EXPECT_EQ(*seen.begin(), 0);
    // Every reply, good or spoiled, is in the raw log as one line of hexadecimal text.
    const auto raw = log_lines(logs, ".raw");
    // The second line of the raw log is its units row.
    ASSERT_GE(raw.size(), 2U);
    EXPECT_EQ(raw[1], "yyyy/mm/dd HH:MM:SS.fff,hex");
    const auto replies = log_records(logs, ".raw");
    for (const auto& line : replies) {
        const std::string frame = line.substr(line.find(',') + 1);
        // Each reply is nine bytes as 18 hex characters: address, function, byte count, four data
        // bytes and two CRC bytes, starting with 010304.
        EXPECT_EQ(frame.size(), 18U) << line;
        EXPECT_EQ(frame.rfind("010304", 0), 0U) << line;
    }
    // Spoiled replies are in the raw log but not in products, so the raw log has more records.
    EXPECT_GT(replies.size(), values.size());
}

TEST_F(ApogeeEndToEnd, PollsAnIndependentModbusServer) {
    const fs::path sensor_end = dir.path() / "sensor", logger_end = dir.path() / "logger";
    // socat links two pseudo-terminals; the server answers on one end and the logger opens the
    // other.
    ChildProcess socat("/usr/bin/socat",
                       {"PTY,raw,echo=0,link=" + sensor_end.string(),
                        "PTY,raw,echo=0,link=" + logger_end.string()},
                       dir.path() / "socat.out");
    ASSERT_TRUE(eventually([&] { return fs::exists(sensor_end) && fs::exists(logger_end); }));
    // 1234.5 is exactly representable as a float, so the values below can be compared for
    // equality.
    ChildProcess server("/usr/bin/python3",
                        {SELKORA_SOURCE_DIR "/tests/instruments/apogee/modbus_server.py",
                         sensor_end.string(), "1234.5"},
                        dir.path() / "server.out");
    auto logger = start_logger(logger_end);
    ASSERT_TRUE(eventually([&] { return par_values(logs).size() >= 5; }))
        << read_all(dir.path() / "logger.out") << read_all(dir.path() / "server.out");
    logger->signal(SIGTERM);
    ASSERT_EQ(logger->wait(), 0) << read_all(dir.path() / "logger.out");
    for (const double value : par_values(logs))
        EXPECT_EQ(value, 1234.5);
}
