// selkora-logger with the HydroScat driver against selkora-sim hydroscat, and against a scripted
// instrument that leaves the stop command unanswered.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "common/utc_time.h"
#include "pty_peer.h"

#include <gtest/gtest.h>

#include <date/date.h>

#include <csignal>
#include <cstdlib>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

constexpr const char* UUID = "1a2b3c4d-bb1a-11ef-9d4e-0242ac120002";
const fs::path CAL = fs::path(SELKORA_FIXTURES) / "hydroscat" / "hs6.cal";

// The logger configuration has one HydroScat entry under UUID. Raw logging and the calibration
// header are on, and fluorescence "1" is what the logger later sends as "FL,1".
fs::path write_config(const TempDir& dir) {
    const Map entry{{"module", "hydroscat"},
                    {"manufacturer", "HobiLabs"},
                    {"model", "HydroScat"},
                    {"serial_number", "HS6T01"},
                    {"calibration_file", CAL.string()},
                    {"burst_mode", false},
                    {"sleep_on_memory_full", false},
                    {"fluorescence", "1"},
                    {"start_delay", 0},
                    {"warmup_time", 0},
                    {"burst_duration", 0},
                    {"burst_cycle", 0},
                    {"total_duration", 0},
                    {"log_period", 0},
                    {"output_cal_header", true},
                    {"interface", "serial"},
                    {"log_path", (dir.path() / "logs").string()},
                    {"log_raw", true},
                    {"log_products", true},
                    {"variable_names", List{""}},
                    {"variable_units", List{""}},
                    {"variable_precision", List{""}}};
    const fs::path config = dir.path() / "selkora_cfg.json";
    write_single_instrument_config(config, UUID, entry);
    return config;
}

// The products rows (after the calibration header, the "time," heading and the units line).
std::vector<std::string> product_rows(const fs::path& logs) {
    const auto lines = log_lines(logs, ".csv");
    const auto heading = std::find_if(lines.begin(), lines.end(),
                                      [](const auto& l) { return l.starts_with("time,"); });
    if (heading == lines.end() || lines.end() - heading < 2)
        return {};
    return {heading + 2, lines.end()};
}

// Counts commas plus one, so no field may hold a comma.
std::size_t field_count(const std::string& row) {
    return static_cast<std::size_t>(std::count(row.begin(), row.end(), ',')) + 1;
}

} // namespace

TEST(HydroScatEndToEnd, LogsTheSimulatorUnderItsCalibrationHeader) {
    TempDir dir;
    const fs::path config = write_config(dir);
    const fs::path port = dir.path() / "port";
    // The simulator feeds the pseudo-terminal at "port", and "--corrupt-every 7" asks it for
    // damaged packets that the logger must get past.
    ChildProcess sim("selkora-sim",
                     {"hydroscat", "--cal", CAL.string(), "--pty", port.string(), "--rate", "10",
                      "--corrupt-every", "7"},
                     dir.path() / "sim.out");
    // The logger may only start once the simulator has made the port.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // Fifteen rows show steady logging before SIGTERM, which must end the logger with status 0.
    ASSERT_TRUE(eventually([&] { return product_rows(dir.path() / "logs").size() >= 15; }))
        << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto lines = log_lines(dir.path() / "logs", ".csv");
    ASSERT_GT(lines.size(), 20u);
    EXPECT_EQ(lines[0], "[General]");
    EXPECT_EQ(lines[1], "serial=HS6T01");
    const auto data = std::find(lines.begin(), lines.end(), "[Data]");
    ASSERT_NE(data, lines.end());
    // The line before "[Data]" comes from the calibration header. After it come the products
    // heading, with Voltage added, and then its units.
    EXPECT_EQ(*(data - 1),
              "Time,Depth,betabb420,betabb852,betabb550,betafl470,betafl700,betabb700");
    EXPECT_EQ(*(data + 1), "time,Depth,Voltage,bb420,bb852,bb550,fl470,fl700,bb700");
    EXPECT_EQ(*(data + 2), "yyyy/mm/dd HH:MM:SS.fff,m,V,beta,beta,beta,beta,beta,beta");
    const auto rows = product_rows(dir.path() / "logs");
    for (const auto& row : rows)
        EXPECT_EQ(field_count(row), 9u) << row;
    // The first D packet comes before the first H packet; later rows carry its 12.1 V.
    EXPECT_NE(rows.front().find(",0.000,"), std::string::npos) << rows.front();
    EXPECT_NE(rows.back().find(",12.100,"), std::string::npos) << rows.back();
    const auto raws = files_with(dir.path() / "logs", ".raw");
    ASSERT_EQ(raws.size(), 1u);
    const fs::path raw = raws[0];
    // The raw log holds the H packets as well as the data.
    EXPECT_NE(read_all(raw).find(",*H"), std::string::npos);

    // The raw log converts to calibrated rows under the calibration header.
    ChildProcess convert("selkora-convert",
                         {"hydroscat", "--cal", CAL.string(), "--cal-header", raw.string()},
                         dir.path() / "convert.out");
    // --cal-header makes the converter write the calibration header into the raw path plus ".dat",
    // and its output must say it read a logger's raw log.
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    EXPECT_NE(read_all(dir.path() / "convert.out").find("logger's raw log"), std::string::npos);
    const auto converted = lines_of(read_all(raw.string() + ".dat"));
    // The converted file holds the header lines and more lines than the products rows, and each
    // converted row has 8 fields, as many as the calibration heading.
    ASSERT_GT(converted.size(), rows.size());
    EXPECT_EQ(converted[0], "[General]");
    EXPECT_EQ(field_count(converted.back()), 8u) << converted.back();
}

TEST(HydroScatEndToEnd, CommandsInOrderDateInUtcAndOneUnansweredStop) {
    TempDir dir;
    const fs::path config = write_config(dir);
    PtyPeer instrument;
    // A zone far from UTC: the instrument clock must still be set in UTC.
    ::setenv("TZ", "America/Los_Angeles", 1);
    // TZ is set only around the spawn: the child inherits it, and it is removed from this process
    // afterwards.
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", instrument.path()},
                        dir.path() / "logger.out");
    ::unsetenv("TZ");

    // The first line the logger sends must be the DATE command.
    const auto date_line = instrument.line(10);
    ASSERT_TRUE(date_line.has_value()) << read_all(dir.path() / "logger.out");
    ASSERT_TRUE(date_line->starts_with("DATE,")) << *date_line;
    std::istringstream date_text(date_line->substr(5));
    date::sys_seconds sent;
    // The date is read as month/day/year in UTC and must be within 5 s of now, which fails if the
    // logger sent local time.
    date_text >> date::parse("%m/%d/%Y %H:%M:%S", sent);
    ASSERT_FALSE(date_text.fail()) << *date_line;
    EXPECT_NEAR(static_cast<double>(sent.time_since_epoch().count()), now_utc_seconds(), 5);
    // The setup commands follow in this order: fluorescence, burst settings with zero times, then
    // START with no delay.
    EXPECT_EQ(instrument.line(5), "FL,1");
    EXPECT_EQ(instrument.line(5), "BURST,0,0.0,0.0,0.0,0.0,0.0,0.0,0,0");
    EXPECT_EQ(instrument.line(5), "START,0.0");
    // The echo and the reply line answer START.
    instrument.send("START,0.0\r\n'Sampling starts in 1 second\r\n");

    // Unlike the driver test, every fixture line except comments is sent, so H packets arrive as
    // well as D packets.
    std::ifstream golden(fs::path(SELKORA_FIXTURES) / "hydroscat" / "packets.txt");
    std::string packets;
    for (std::string text; std::getline(golden, text);)
        if (!text.starts_with('#'))
            packets += text.substr(2, text.find('|', 2) - 2) + "\r\n";
    // The packets are sent again on each poll until three rows appear.
    ASSERT_TRUE(eventually(
        [&] {
            instrument.send(packets);
            return product_rows(dir.path() / "logs").size() >= 3;
        },
        10))
        << read_all(dir.path() / "logger.out");

    logger.signal(SIGTERM);
    std::optional<std::string> line;
    // Reads lines until STOP, skipping whatever came before it.
    while ((line = instrument.line(5)) && *line != "STOP") {
    }
    ASSERT_EQ(line, "STOP") << read_all(dir.path() / "logger.out");
    // No reply: the logger gives up after its bound and ends without a second STOP.
    EXPECT_EQ(logger.wait(12), 0) << read_all(dir.path() / "logger.out");
    // Anything still sent must not be a second STOP.
    while ((line = instrument.line(0.2)))
        EXPECT_NE(*line, "STOP");
}

// The capture converts to the golden .dat, with 4 records written and 1 line skipped. Without
// --cal the exit status is 2, and a missing calibration or input file gives 1.
TEST(HydroScatConvert, CaptureToTheGoldenRowsAndExitCodes) {
    TempDir dir;
    const fs::path capture = dir.path() / "capture.txt";
    fs::copy_file(fs::path(SELKORA_FIXTURES) / "hydroscat" / "capture.txt", capture);
    ChildProcess convert("selkora-convert", {"hydroscat", "--cal", CAL.string(), capture.string()},
                         dir.path() / "convert.out");
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    EXPECT_NE(read_all(dir.path() / "convert.out").find("4 records written, 1 lines skipped"),
              std::string::npos)
        << read_all(dir.path() / "convert.out");
    EXPECT_EQ(read_all(capture.string() + ".dat"),
              read_all(fs::path(SELKORA_FIXTURES) / "hydroscat" / "capture.dat"));

    ChildProcess usage("selkora-convert", {"hydroscat", capture.string()}, dir.path() / "u.out");
    EXPECT_EQ(usage.wait(), 2);
    ChildProcess no_cal(
        "selkora-convert",
        {"hydroscat", "--cal", (dir.path() / "none.cal").string(), capture.string()},
        dir.path() / "n.out");
    EXPECT_EQ(no_cal.wait(), 1);
    ChildProcess no_input("selkora-convert",
                          {"hydroscat", "--cal", CAL.string(), (dir.path() / "none.txt").string()},
                          dir.path() / "i.out");
    EXPECT_EQ(no_input.wait(), 1);
}
