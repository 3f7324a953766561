// selkora-sim lisst through a pseudo-terminal into selkora-logger with the LISST driver, which
// polls it, then the driver's raw log through selkora-convert lisst.
#include "../../codecs/lisst/lisst_fixture.h"
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "../temp_dir.h"
#include "common/json.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Identifier under which the single instrument entry is written to the config.
constexpr const char* UUID = "3d0c6a52-bb1a-11ef-9d4e-0242ac120002";

// Reads the file whole, then splits it into lines.
std::vector<std::string> lines(const fs::path& file) {
    return lines_of(read_all(file));
}

// The records of the raw log: the time field, and the packet after the prompt up to the
// record's last line feed (blocks hold CR LF, so a record spans lines).
std::vector<std::pair<std::string, std::string>> raw_records(const fs::path& file) {
    const std::string text = read_all(file);
    // A record starts on a line that begins with a millisecond UTC time, a comma and the prompt.
    // Group 1 is the line feed before it, or empty at the file start.
    const std::regex start(R"((^|\n)(\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3}),L100x:>)");
    std::vector<std::pair<std::size_t, std::string>> lines_at; // record line start, time
    for (auto it = std::sregex_iterator(text.begin(), text.end(), start);
         it != std::sregex_iterator(); ++it)
        lines_at.push_back(
            {static_cast<std::size_t>(it->position() + (*it)[1].length()), (*it)[2]});
    std::vector<std::pair<std::string, std::string>> records;
    // The packet starts after 23 characters of time, the comma and the seven-character prompt.
    constexpr std::size_t PREFIX = 23 + 1 + 7; // time, comma, prompt
    for (std::size_t i = 0; i < lines_at.size(); ++i) {
        const std::size_t begin = lines_at[i].first + PREFIX;
        // A record ends where the next one starts, or at the end of the file for the last one; end
        // - 1 drops the line feed that closes the record.
        const std::size_t end = i + 1 < lines_at.size() ? lines_at[i + 1].first : text.size();
        records.push_back({lines_at[i].second, text.substr(begin, end - 1 - begin)});
    }
    return records;
}

} // namespace

TEST(LISSTEndToEnd, PollsTheSimulatedInstrumentAndItsRawLogConvertsToBeta) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "logs";
    const fs::path port = dir.path() / "port";
    const Map entry{{"module", "lisst"},
                    {"manufacturer", "Sequoia"},
                    {"model", "LISST100X"},
                    {"serial_number", "1234"},
                    {"device_file", lisst_fixture("InstrumentData.txt")},
                    {"ini_file", lisst_fixture("Lisst.ini")},
                    {"dcal_file", lisst_fixture("ringarea.asc")},
                    {"zsc_file", lisst_fixture("zsc.asc")},
                    {"log_path", logs.string()},
                    {"log_raw", true},
                    {"log_products", true}};
    // Writes a config holding only this entry under UUID; the logger picks it by index 0 below.
    write_single_instrument_config(config, UUID, entry);

    // The simulator serves a pseudo-terminal at port and answers at rate 40, corrupting every
    // fifth answer. It also gets --echo and --split.
    ChildProcess sim("selkora-sim",
                     {"lisst", "--pty", port.string(), "--rate", "40", "--corrupt-every", "5",
                      "--echo", "--split"},
                     dir.path() / "sim.out");
    // Waits for the pseudo-terminal path before starting the logger, which opens the port by that
    // path.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // Waits until the products file holds its two header lines plus 16 records.
    ASSERT_TRUE(eventually([&] {
        const fs::path csv = only_file(logs, ".csv");
        return !csv.empty() && lines(csv).size() >= 2 + 16;
    })) << read_all(dir.path() / "logger.out");
    // On SIGTERM the logger must exit with status 0.
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const fs::path raw = only_file(logs, ".raw"), csv = only_file(logs, ".csv");
    ASSERT_FALSE(raw.empty());
    // The raw file name starts with the model and serial number followed by an underscore.
    EXPECT_EQ(raw.filename().string().rfind("LISST100X1234_", 0), 0u);
    const auto products = lines(csv);
    EXPECT_EQ(products[0], "time,beta,laser_power,battery,ext_instr,laser_reference,depth,"
                           "temperature,timestamp");
    EXPECT_TRUE(products[1].starts_with("yyyy/mm/dd HH:MM:SS.fff,counts\tangle=0.08 0.10 0.11 "));
    EXPECT_TRUE(products[1].ends_with(",mW,V,V,mW,m,C,decimal day"));

    // One request per prompt: each record holds one echo and one block; every fifth answer
    // holds 39 values and is missing from the products.
    const auto records = raw_records(raw);
    ASSERT_GE(records.size(), 16u);
    std::vector<std::string> good_packets;
    for (std::size_t i = 0; i < records.size(); ++i) {
        const std::string& packet = records[i].second;
        // Each packet starts with the "GX" echo and an opening brace, and no second "GX" follows,
        // so one request went out per prompt.
        ASSERT_EQ(packet.rfind("GX\r\n{\r\n", 0), 0u) << i;
        EXPECT_EQ(packet.find("GX", 2), std::string::npos) << i;
        // Each value sits on its own line, so the line-feed count minus the framing lines gives
        // the value count. (i + 1) % 5 == 0 picks the fifth, tenth and later answers, the ones the
        // simulator corrupts.
        const auto values = std::count(packet.begin(), packet.end(), '\n') - 3;
        EXPECT_EQ(values, (i + 1) % 5 == 0 ? 39 : 40) << i;
        if (values == 40)
            good_packets.push_back(packet);
    }
    const std::size_t good = good_packets.size();
    // The products hold the two header lines plus exactly the good packets.
    ASSERT_EQ(products.size(), 2 + good);

    ChildProcess convert("selkora-convert",
                         {"lisst", "--device", lisst_fixture("InstrumentData.txt"), "--ini",
                          lisst_fixture("Lisst.ini"), "--dcal", lisst_fixture("ringarea.asc"),
                          "--zsc", lisst_fixture("zsc.asc"), raw.string()},
                         dir.path() / "convert.out");
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    // The converter's summary line gives the good and bad packet counts and names the output file,
    // which is the raw path plus ".dat".
    EXPECT_EQ(read_all(dir.path() / "convert.out"),
              raw.string() + ": " + std::to_string(good) + " packets converted, " +
                  std::to_string(records.size() - good) + " bad packets, to " + raw.string() +
                  ".dat\n");
    const auto converted = lines(raw.string() + ".dat");
    // The converted file has as many lines as the products: two headers and one row per good
    // packet.
    ASSERT_EQ(converted.size(), products.size());
    EXPECT_TRUE(converted[0].starts_with("time,beta(0.08163),beta(0.09633),beta("));
    EXPECT_TRUE(converted[0].ends_with(",beta(13.83450),laser_power,battery,ext_instr,"
                                       "laser_reference,depth,temperature,timestamp"));
    EXPECT_TRUE(converted[1].ends_with(",1/m/sr,1/m/sr,mW,V,V,mW,m,C,decimal day"));
    const lisst::LISSTParser parser = fixture_parser();
    for (std::size_t row = 2; row < products.size(); ++row) {
        const auto logged = split(products[row], ',');
        const auto beta_row = split(converted[row], ',');
        // Each row holds the time, 32 beta values and seven housekeeping fields.
        ASSERT_EQ(beta_row.size(), 1u + 32 + 7);
        EXPECT_EQ(beta_row[0], logged[0]); // the raw record's time
        // the housekeeping in the products formats
        EXPECT_EQ(std::vector<std::string>(beta_row.begin() + 33, beta_row.end()),
                  std::vector<std::string>(logged.begin() + 2, logged.end()));
        // beta from the ring counts and housekeeping words of the raw record
        const lisst::Calibrated cal = parser.calibrate(parser.unpack_packet(good_packets[row - 2]));
        for (std::size_t k = 0; k < 32; ++k) {
            char text[32];
            // The converter writes beta with %.6e, so recomputing beta from the packet must give
            // the same text.
            std::snprintf(text, sizeof text, "%.6e", cal.beta[k]);
            EXPECT_EQ(beta_row[1 + k], text) << row << " " << k;
        }
    }
}
