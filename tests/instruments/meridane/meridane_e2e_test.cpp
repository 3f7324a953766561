// selkora-sim meridane through a pseudo-terminal into selkora-logger with the Meridane driver,
// then the driver's raw file through selkora-convert mrdview.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "../temp_dir.h"
#include "codecs/meridane/mrdview_stream.h"
#include "codecs/meridane/mrdview_timestamp.h"
#include "common/json.h"
#include "common/number_text.h"
#include "common/utc_time.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// This identifies the single instrument written to the config file.
constexpr const char* UUID = "5b0c3a9e-bb1a-11ef-9d4e-0242ac120002";
const fs::path FIXTURES = fs::path(SELKORA_FIXTURES) / "meridane";
// These are the four frame headers of the four definitions; each must get its own products file.
const std::vector<std::string> HEADERS = {"MRDHPL0001", "MRDHED0001", "MRDYLZ0123", "MRDYLZ2048"};

// The lines of `file` after its `header_lines`, without their carriage returns.
std::vector<std::string> data_lines(const fs::path& file, std::size_t header_lines) {
    // std::min keeps the erase within range when the file has fewer lines than its header.
    std::vector<std::string> rows = lines_of(read_all(file));
    rows.erase(rows.begin(), rows.begin() + std::min(header_lines, rows.size()));
    for (std::string& row : rows)
        if (!row.empty() && row.back() == '\r')
            row.pop_back();
    return rows;
}

// The times stamped after each frame of a raw file, by frame header.
class StampCollector final : public meridane::MrdViewStream::Handler {
public:
    // Stamps are kept per header in the order the frames appear in the raw file.
    std::map<std::string, std::vector<std::string>> times;
    // Bytes that form no frame carry no stamp to compare, so they are ignored.
    void unrecognised(std::string_view, const std::optional<std::string>&) override {}
    void frame(std::string_view, const std::string& header, std::string_view stamp) override {
        // Each stamp is formatted the same way as a products row's time, so the two lists can be
        // compared as strings.
        times[header].push_back(format_utc_millis(*meridane::decode_mrdview_timestamp(stamp)));
    }
};

} // namespace

TEST(MeridaneEndToEnd, LogsTheSimulatedRadiometerAndItsRawFileConvertsToTheSameValues) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "elsewhere";
    const fs::path port = dir.path() / "port";
    List definitions;
    std::vector<std::string> sim_args{"meridane"};
    // The simulator and the logger get the same four definitions, so every simulated frame can be
    // parsed.
    for (const char* file : {"hpl.cal", "hed.cal", "ylz.tdf", "brosnel_style.cal"}) {
        definitions.emplace_back((FIXTURES / file).string());
        sim_args.insert(sim_args.end(), {"--cal", (FIXTURES / file).string()});
    }
    // This log_path is meant to be overridden by --log-dir, which the check after shutdown
    // confirms.
    const Map entry{{"module", "meridane"},
                    {"manufacturer", "Meridane"},
                    {"model", "HyperOCR"},
                    {"serial_number", "0042"},
                    {"log_path", (dir.path() / "configured").string()},
                    {"log_products", true},
                    {"tdf_files", definitions},
                    {"immersed", List{false, false, false, false}}};
    write_single_instrument_config(config, UUID, entry);

    sim_args.insert(sim_args.end(), {"--pty", port.string(), "--rate", "40", "--count", "200",
                                     "--split", "--corrupt-every", "5"});
    ChildProcess sim("selkora-sim", sim_args, dir.path() / "sim.out");
    // The logger can only open the pseudo-terminal once the simulator has created it.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string(), "--log-dir",
                         logs.string(), "--prefix", "CRUISE"},
                        dir.path() / "logger.out");
    // the last packet, 199, is a frame of the 2048-channel definition
    ASSERT_TRUE(eventually([&] {
        const auto raw = files_with(logs, ".raw");
        return raw.size() == 1 && read_all(raw[0]).find("MRDYLZ2048") != std::string::npos &&
               read_all(dir.path() / "sim.out").find("200 packets sent") != std::string::npos;
    })) << read_all(dir.path() / "logger.out");
    // This pause gives the logger time to write what it has already read before it is stopped.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    logger.signal(SIGTERM);
    // A SIGTERM must end the logger with exit status 0, so its files are complete.
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");
    EXPECT_FALSE(fs::exists(dir.path() / "configured")) << "--log-dir reaches every file";

    const auto raws = files_with(logs, ".raw");
    ASSERT_EQ(raws.size(), 1u);
    const std::string stem = raws[0].stem().string();
    // The file stem starts with the --prefix value followed by the model and serial.
    EXPECT_EQ(stem.rfind("CRUISE_HyperOCR0042_", 0), 0u) << stem;
    const std::string raw = read_all(raws[0]);
    // The raw file must be longer than its 3200 bytes of header records, so at least some frame
    // data was logged.
    ASSERT_GT(raw.size(), 3200u);
    EXPECT_EQ(raw.substr(0, 20), "MRDHDR  (CRUISE-ID)\r");

    // each frame's stamp is its products row's time; products files carry the raw file's stamp
    meridane::Instrument codec(std::vector<fs::path>{FIXTURES / "hpl.cal", FIXTURES / "hed.cal",
                                                     FIXTURES / "ylz.tdf",
                                                     FIXTURES / "brosnel_style.cal"},
                               false, [](const std::string&) {});
    meridane::MrdViewStream stream(codec);
    StampCollector stamps;
    // Only the bytes after the 3200-byte header records are frames and stamps.
    stream.feed(std::string_view(raw).substr(3200), stamps);
    const auto products = files_with(logs, ".csv");
    ASSERT_EQ(products.size(), HEADERS.size());
    for (const auto& header : HEADERS) {
        // A products file is named by the raw file's stem plus the frame header.
        const fs::path file = logs / (stem + "_" + header + ".csv");
        ASSERT_TRUE(fs::exists(file)) << file;
        std::vector<std::string> times;
        // Products files have two header lines, names and units. The time is the first
        // comma-separated field.
        for (const auto& row : data_lines(file, 2))
            times.push_back(row.substr(0, row.find(',')));
        ASSERT_FALSE(times.empty()) << header;
        // Each header's rows must carry the same times, in the same order and number, as the
        // stamps after its frames in the raw file.
        EXPECT_EQ(times, stamps.times[header]) << header;
    }

    // the converter reads the raw file to the products' values, in another folder
    const fs::path converted = dir.path() / "converted";
    // The converter gets the same definitions and writes to its own folder, so its files cannot be
    // mistaken for the logger's.
    std::vector<std::string> convert_args{"mrdview", "--out-dir", converted.string()};
    for (const auto& file : definitions)
        convert_args.insert(convert_args.end(), {"--cal", file.as_text()});
    convert_args.push_back(raws[0].string());
    ChildProcess convert("selkora-convert", convert_args, dir.path() / "convert.out");
    ASSERT_EQ(convert.wait(), 0) << read_all(dir.path() / "convert.out");
    const auto logged = data_lines(logs / (stem + "_MRDYLZ2048.csv"), 2);
    // The converter's files have a single header line.
    const auto rows = data_lines(converted / (stem + "_MRDYLZ2048.csv"), 1);
    ASSERT_EQ(rows.size(), logged.size());
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const auto ours = split(logged[r], ',');
        const auto theirs = split(rows[r], ',');
        // products: time, 11 auxiliary fields, 2048 channels, checksum; converter: time,
        // channels, then the auxiliary fields
        ASSERT_EQ(ours.size(), 1u + 11 + 2048 + 1);
        ASSERT_GE(theirs.size(), 1u + 2048);
        EXPECT_EQ(ours[0], theirs[0]);
        for (std::size_t k = 0; k < 2048; ++k)
            EXPECT_NEAR(*parse_double(ours[12 + k]), *parse_double(theirs[1 + k]), 6e-9) << k;
    }
}
