// selkora-sim hyperbb through a pseudo-terminal into selkora-logger with the HyperBB driver, then
// the driver's raw log through selkora-convert hyperbb.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "hyperbb_profile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// The identifier under which the single instrument entry is written into the logger configuration.
constexpr const char* UUID = "5d1c7e2a-bb1a-11ef-9d4e-0242ac120002";
const fs::path FIXTURES = fs::path(SELKORA_FIXTURES) / "hyperbb";
const std::string PLAQUE = (FIXTURES / "plaque.mat").string();
const std::string TEMPERATURE = (FIXTURES / "temperature.mat").string();

// A line that discards whatever the profile sends, so commands can be fed to received() without a
// terminal.
class Silent final : public sim::Line {
public:
    void send(std::string_view) override {}
    void send_after(double, std::string) override {}
};

} // namespace

TEST(HyperBBSimulator, ScansOnlyBetweenScanAndControlC) {
    sim::ProfileOptions options(
        "hyperbb", {"--temperature", TEMPERATURE, "--format", "LIGHT", "--corrupt-every", "4"});
    const auto profile = sim::make_hyperbb_profile(options, sim::Settings{});
    Silent line;
    EXPECT_FALSE(profile->streaming());
    // Neither Ctrl-C nor savedata starts streaming; only a completed "scan" command does.
    profile->received("\x03", line);
    profile->received("savedata 0\r\n", line);
    EXPECT_FALSE(profile->streaming());
    // The command is split over two calls, so the profile must buffer partial input until "\r\n".
    profile->received("sc", line);
    profile->received("an\r\n", line);
    EXPECT_TRUE(profile->streaming());
    // A fixed seed makes the generated packets repeatable.
    std::mt19937_64 random(1);
    // light lines of 14 fields, one wavelength after the other; the 4th line spoiled
    for (std::uint64_t i = 0; i < 3; ++i) {
        const std::string packet = profile->packet(i, random);
        EXPECT_EQ(packet.substr(packet.size() - 2), "\r\n");
        std::istringstream fields(packet);
        std::vector<std::string> words{std::istream_iterator<std::string>(fields), {}};
        ASSERT_EQ(words.size(), 14u) << packet;
        // The wavelength field advances 10 nm per packet index: 430, 440, 450.
        EXPECT_EQ(words[3], std::to_string(430 + 10 * i));
    }
    std::istringstream spoiled(profile->packet(3, random));
    // With --corrupt-every 4, packet 3 is spoiled and has 31 fields instead of 14.
    EXPECT_EQ(std::distance(std::istream_iterator<std::string>(spoiled), {}), 31);
    EXPECT_EQ(profile->packet(15, random), "\r\n"); // the fourth kind of spoiled line
    profile->received("\x03", line);
    EXPECT_FALSE(profile->streaming());
}

TEST(HyperBBEndToEnd, LogsTheSimulatedInstrumentAndItsRawLogConvertsToTheSameProducts) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "logs";
    const fs::path port = dir.path() / "port";
    const Map entry{
        {"module", "hyperbb"},       {"manufacturer", "Sequoia"}, {"model", "HyperBB"},
        {"serial_number", "8"},      {"plaque_file", PLAQUE},     {"temperature_file", TEMPERATURE},
        {"log_path", logs.string()}, {"log_raw", true},           {"log_products", true}};
    write_single_instrument_config(config, UUID, entry);

    ChildProcess sim("selkora-sim",
                     {"hyperbb", "--temperature", TEMPERATURE, "--pty", port.string(), "--rate",
                      "40", "--corrupt-every", "10", "--split"},
                     dir.path() / "sim.out");
    // The logger can only start once the simulator has created the pseudo-terminal path; the
    // simulator's output is printed on failure.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // the simulator is silent until the driver's start sequence ends in "scan"
    ASSERT_TRUE(eventually([&] { return log_records(logs, ".csv").size() >= 30; }))
        << read_all(dir.path() / "logger.out");
    // The logger is expected to exit with status 0 on SIGTERM before its files are read.
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto raws = files_with(logs, ".raw");
    const auto csvs = files_with(logs, ".csv");
    ASSERT_EQ(raws.size(), 1u);
    ASSERT_EQ(csvs.size(), 1u);
    // The raw file name starts with the model and serial number, with no space.
    EXPECT_EQ(raws[0].filename().string().rfind("HyperBB8_", 0), 0u);
    const std::string products = read_all(csvs[0]);
    const auto rows = lines_of(products);
    EXPECT_EQ(rows[0], "time,ScanIdx,DataIdx,Date,Time,StepPos,wl,LedPwr,PmtGain,NetSig1,SigOn1,"
                       "SigOn1Std,RefOn,RefOnStd,SigOff1,SigOff1Std,RefOff,RefOffStd,SigOn2,"
                       "SigOn2Std,SigOn3,SigOn3Std,SigOff2,SigOff2Std,SigOff3,SigOff3Std,LedTemp,"
                       "WaterTemp,Depth,SupplyVolt,Saturation,CalPlaqueDist,beta_u,bb");
    // Rows after the header and units lines each hold 34 fields, which is 33 commas.
    for (std::size_t i = 2; i < rows.size(); ++i)
        EXPECT_EQ(std::count(rows[i].begin(), rows[i].end(), ','), 33) << rows[i];
    // every raw record that is not a product row is a spoiled line
    const auto raw_records = lines_of(read_all(raws[0]));
    // Raw records minus their 2 header lines, minus product rows excluding their 2 header lines.
    // For example, 40 raw lines and 35 product lines give 38 − 33 = 5 bad records.
    const std::size_t bad = raw_records.size() - 2 - (rows.size() - 2);
    // With --corrupt-every 10 and at least 30 product records, at least two spoiled lines are
    // expected.
    EXPECT_GE(bad, 2u);

    ChildProcess convert("selkora-convert",
                         {"hyperbb", "--plaque", PLAQUE, "--temperature", TEMPERATURE, "--format",
                          "Advanced", raws[0].string()},
                         dir.path() / "convert.out");
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    EXPECT_EQ(read_all(dir.path() / "convert.out"),
              raws[0].string() + ": " + std::to_string(rows.size() - 2) + " packets converted, " +
                  std::to_string(bad) + " bad packets, to " + raws[0].string() + ".dat\n");
    // The converter's .dat output must match the logger's product file byte for byte.
    EXPECT_EQ(read_all(raws[0].string() + ".dat"), products);
}

TEST(HyperBBEndToEnd, TheConverterRefusesWrongCommandLinesAndUnreadableCalibrations) {
    TempDir dir;
    const fs::path raw = dir.path() / "log.raw";
    // A raw file holding only its header line.
    std::ofstream(raw) << "time,packet\n";
    ChildProcess usage("selkora-convert", {"hyperbb", "--plaque", PLAQUE, raw.string()},
                       dir.path() / "usage.out");
    // Exit status 2 for a missing --temperature, and again for an unknown --format.
    EXPECT_EQ(usage.wait(), 2);
    ChildProcess format("selkora-convert",
                        {"hyperbb", "--plaque", PLAQUE, "--temperature", TEMPERATURE, "--format",
                         "fast", raw.string()},
                        dir.path() / "format.out");
    EXPECT_EQ(format.wait(), 2);
    ChildProcess mismatch("selkora-convert",
                          {"hyperbb", "--plaque", (FIXTURES / "plaque_5wl.mat").string(),
                           "--temperature", TEMPERATURE, raw.string()},
                          dir.path() / "mismatch.out");
    // Exit status 1 for the plaque_5wl calibration; no .dat file is created.
    EXPECT_EQ(mismatch.wait(), 1);
    EXPECT_FALSE(fs::exists(raw.string() + ".dat"));
}
