// selkora-sim dataq into selkora-logger with the DATAQ driver, then the raw text log re-read by
// selkora-convert reparse: the same products, and new ones after the equation is corrected.
#include "child_process.h"
#include "logger_files.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// The config key of the only entry: the first reparse selects the entry by this UUID and the later
// runs select it by index "0".
constexpr const char* UUID = "7d3e1f2a-bb1a-11ef-9d4e-0242ac120002";

// Rewrites the whole config with one DATAQ entry whose only derived variable "derived" uses
// `equation`. The tests call it again to swap the equation between runs. With channels 0 and 2
// enabled and only channel 0 named, the product columns are C1_pH_probe and C3, so equations refer
// to them as c[1] and c[3].
void write_config(const fs::path& config, const fs::path& logs, const std::string& equation) {
    const Map entry{{"module", "dataq"},
                    {"manufacturer", "DATAQ"},
                    {"model", "DI-1100"},
                    {"serial_number", "55"},
                    {"log_path", logs.string()},
                    {"log_raw", true},
                    {"log_products", true},
                    {"channels_enabled", List{0, 2}},
                    {"channels_names", List{"pH probe", "", "", "", "", "", "", ""}},
                    {"variable_names", List{"derived"}},
                    {"variable_units", List{"V"}},
                    {"variable_precision", List{"%.4f"}},
                    {"variable_equations", List{equation}}};
    write_single_instrument_config(config, UUID, entry);
}

} // namespace

TEST(ReparseEndToEnd, DataqRawLogGivesTheProductsLogAndCorrectedEquations) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json", logs = dir.path() / "logs",
                   port = dir.path() / "port";
    // The first equation only doubles channel 1.
    write_config(config, logs, "c[1]*2");
    // The simulator sends a corrupted line now and then, so both the logger and the reparse must
    // count rejected lines rather than stop on them.
    ChildProcess sim("selkora-sim",
                     {"dataq", "--pty", port.string(), "--rate", "25", "--corrupt-every", "7"},
                     dir.path() / "sim.out");
    // The logger opens the port when it starts, so the pseudo-terminal link must exist first.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); }));
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // At least 20 product records, so the comparison covers real data; on timeout the logger's own
    // output explains why.
    ASSERT_TRUE(eventually([&] { return log_records(logs, ".csv").size() >= 20; }))
        << read_all(dir.path() / "logger.out");
    // A clean SIGTERM exit lets the logger finish both logs before the test reads them.
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto raws = files_with(logs, ".raw");
    const auto csvs = files_with(logs, ".csv");
    // One logger session writes exactly one raw log and one products log.
    ASSERT_EQ(raws.size(), 1U);
    ASSERT_EQ(csvs.size(), 1U);
    const auto products = lines_of(read_all(csvs[0]));
    // The header is time, then each enabled channel by number and name with spaces made
    // underscores, then the variables.
    ASSERT_EQ(products[0], "time,C1_pH_probe,C3,derived");
    // The units row: the time format, then each column's unit.
    ASSERT_EQ(products[1], "yyyy/mm/dd HH:MM:SS.fff,V,V,V");

    // Reparse writes its products next to the raw log as "<raw>.csv".
    ChildProcess reparse("selkora-convert",
                         {"reparse", "--config", config.string(), UUID, raws[0].string()},
                         dir.path() / "reparse.out");
    ASSERT_EQ(reparse.wait(), 0) << read_all(dir.path() / "reparse.out");
    const auto report = read_all(dir.path() / "reparse.out");
    // The report names the raw file, followed by ": ", and then gives the row count.
    EXPECT_NE(report.find(raws[0].string() + ": "), std::string::npos) << report;
    EXPECT_NE(report.find(" rows, "), std::string::npos) << report;
    const auto reparsed = lines_of(read_all(raws[0].string() + ".csv"));
    // Every line sent after the logger opened is in the raw log; lines with a non-number are
    // counted, not written, in both.
    EXPECT_EQ(reparsed, products);
    // Corrupted lines did occur, so reparse must have counted them and skipped them, just as the
    // logger did.
    EXPECT_EQ(report.find(" 0 corrupted"), std::string::npos) << report;

    // The corrected equation uses both channels and overwrites the same config file.
    write_config(config, logs, "c[1]*3 + c[3]");
    ChildProcess corrected("selkora-convert",
                           {"reparse", "--config", config.string(), "0", raws[0].string()},
                           dir.path() / "corrected.out");
    ASSERT_EQ(corrected.wait(), 0) << read_all(dir.path() / "corrected.out");
    // The corrected run overwrites the same "<raw>.csv".
    const auto recomputed = lines_of(read_all(raws[0].string() + ".csv"));
    // Changing the equation changes values only, never the number of rows.
    ASSERT_EQ(recomputed.size(), products.size());
    // Index 2 skips the header row and the units row.
    for (std::size_t i = 2; i < recomputed.size(); ++i) {
        std::vector<double> values;
        // Drops the time field, up to the first comma, leaving C1, C3 and derived.
        std::istringstream fields(recomputed[i].substr(recomputed[i].find(',') + 1));
        for (std::string field; std::getline(fields, field, ',');)
            values.push_back(std::stod(field));
        ASSERT_EQ(values.size(), 3U);
        // Every field was rounded when it was written, so the check allows for small rounding
        // differences.
        EXPECT_NEAR(values[2], values[0] * 3 + values[1], 2e-3) << recomputed[i];
    }
}

// Each failure exits with its own code: 1 for a refused entry or an unreadable file, 2 for bad
// usage.
TEST(ReparseEndToEnd, RefusesAnEntryItsDriverRefusesAndAMissingFile) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    // "^" fails the driver's equation check, so reparse stops before it reads the file. That is
    // why the relative missing.raw never matters here.
    write_config(config, dir.path() / "logs", "c[1]^2");
    ChildProcess refused("selkora-convert",
                         {"reparse", "--config", config.string(), "0", "missing.raw"},
                         dir.path() / "refused.out");
    EXPECT_EQ(refused.wait(), 1);
    EXPECT_NE(read_all(dir.path() / "refused.out").find("Invalid equation 'c[1]^2'"),
              std::string::npos);
    // A valid equation lets reparse reach the file, which does not exist.
    write_config(config, dir.path() / "logs", "c[1]");
    ChildProcess missing(
        "selkora-convert",
        {"reparse", "--config", config.string(), "0", (dir.path() / "missing.raw").string()},
        dir.path() / "missing.out");
    EXPECT_EQ(missing.wait(), 1);
    // Without an entry and a file, the arguments are incomplete.
    ChildProcess usage("selkora-convert", {"reparse", "--config", config.string()},
                       dir.path() / "usage.out");
    EXPECT_EQ(usage.wait(), 2);
}
