// selkora-sim acs through a pseudo-terminal into selkora-logger with the ACS driver, then the
// driver's binary raw log through selkora-convert acs.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "../temp_dir.h"
#include "common/json.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Key under which the single instrument entry is written in the config.
constexpr const char* UUID = "0f6e2a3c-bb1a-11ef-9d4e-0242ac120002";

// The device file that the simulator, logger and converter all read; its c and a spectra have 86
// values each, as checked below.
const fs::path DEVICE = fs::path(SELKORA_FIXTURES) / "acs" / "acs86.dev";

// Drops the first and last characters of the field, the delimiters around the values, and reads
// doubles until extraction fails.
std::vector<double> spectrum_values(const std::string& field) {
    std::istringstream in(field.substr(1, field.size() - 2));
    std::vector<double> values;
    double value = 0;
    while (in >> value)
        values.push_back(value);
    return values;
}

struct ProductRow {
    std::string time;
    std::vector<double> c, a;
};

// Products rows by the meter's time stamp.
std::map<long, ProductRow> read_products(const fs::path& file) {
    std::map<long, ProductRow> rows;
    std::istringstream in(read_all(file));
    std::string line;
    // The first two lines are column names and units. Rows without exactly seven fields are
    // skipped, and a repeated meter stamp keeps the last row.
    std::getline(in, line);
    std::getline(in, line);
    while (std::getline(in, line)) {
        const auto fields = split(line, ',');
        if (fields.size() != 7)
            continue;
        rows[std::stol(fields[1])] = {fields[0], spectrum_values(fields[2]),
                                      spectrum_values(fields[3])};
    }
    return rows;
}

} // namespace

TEST(ACSEndToEnd, LogsTheSimulatedMeterAndItsRawLogConvertsToTheSameValues) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "logs";
    const fs::path port = dir.path() / "port";
    const Map entry{{"module", "acs"},
                    {"manufacturer", "WetLabs"},
                    {"model", "ACS"},
                    {"serial_number", "298"},
                    {"device_file", DEVICE.string()},
                    {"log_path", logs.string()},
                    {"log_raw", true},
                    {"log_products", true}};
    write_single_instrument_config(config, UUID, entry);

    ChildProcess sim("selkora-sim",
                     {"acs", "--device", DEVICE.string(), "--pty", port.string(), "--rate", "10",
                      "--count", "100", "--split", "--corrupt-every", "10"},
                     dir.path() / "sim.out");
    // The logger can only open the port once the simulator's pseudo-terminal link exists.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // packet i carries the meter time 1000 + 250 i ms; the last one, 99, is corrupted
    ASSERT_TRUE(eventually([&] {
        const auto csv = files_with(logs, ".csv");
        // Stamp 1000 + 98 * 250 = 25500 belongs to the last good packet.
        return csv.size() == 1 && read_products(csv[0]).count(1000 + 98 * 250) == 1;
    })) << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto bins = files_with(logs, ".bin");
    const auto csvs = files_with(logs, ".csv");
    ASSERT_EQ(bins.size(), 1u);
    ASSERT_EQ(csvs.size(), 1u);
    EXPECT_EQ(bins[0].stem(), csvs[0].stem());
    // Both logs share a stem that starts with the model and serial number.
    EXPECT_EQ(bins[0].filename().string().rfind("ACS298_", 0), 0u);
    const auto products = read_products(csvs[0]);
    // every tenth packet was corrupted; all others after the logger opened the port are there
    for (long index = 70; index < 100; ++index)
        EXPECT_EQ(products.count(1000 + index * 250), index % 10 == 9 ? 0u : 1u) << index;
    for (const auto& [stamp, row] : products) {
        ASSERT_EQ(row.c.size(), 86u);
        ASSERT_EQ(row.a.size(), 86u);
    }

    ChildProcess convert("selkora-convert", {"acs", "--device", DEVICE.string(), bins[0].string()},
                         dir.path() / "convert.out");
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    // The converter's output has to name its input as the logger's raw log.
    EXPECT_NE(read_all(dir.path() / "convert.out").find("logger's raw log"), std::string::npos);
    // The result is written next to the input, with .dat appended to its name.
    std::istringstream converted(read_all(bins[0].string() + ".dat"));
    std::string line;
    std::getline(converted, line);
    ASSERT_EQ(line.rfind("time,timestamp,c400.0,", 0), 0u) << line;
    std::size_t compared = 0;
    while (std::getline(converted, line)) {
        // Lines may end in CR LF, so the CR is dropped before splitting.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const auto fields = split(line, ',');
        // Each row holds the time, the meter stamp, then 86 c and 86 a values: 174 fields.
        ASSERT_EQ(fields.size(), 2u + 86 + 86);
        const auto row = products.find(std::stol(fields[1]));
        ASSERT_NE(row, products.end()) << fields[1];
        EXPECT_EQ(fields[0], row->second.time);
        for (std::size_t k = 0; k < 86; ++k) {
            // The converter recomputes values from the raw log, and they must agree with the
            // logger's products within 6e-7.
            EXPECT_NEAR(std::stod(fields[2 + k]), row->second.c[k], 6e-7) << k;
            EXPECT_NEAR(std::stod(fields[2 + 86 + k]), row->second.a[k], 6e-7) << k;
        }
        ++compared;
    }
    // Each converted row was found among the products, and equal counts mean no logged packet is
    // missing from the conversion.
    EXPECT_EQ(compared, products.size());
}
