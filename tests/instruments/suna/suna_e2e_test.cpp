// selkora-sim sunav2 through a pseudo-terminal into selkora-logger with the SunaV2 driver.
#include "../../tools/child_process.h"
#include "../../tools/logger_files.h"
#include "../temp_dir.h"
#include "codecs/suna/frame_layout.h"
#include "common/json.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <csignal>
#include <map>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// The id under which write_single_instrument_config stores the single entry.
constexpr const char* UUID = "5a7e1b30-bb1a-11ef-9d4e-0242ac120002";

// Products rows by frame number: the simulator writes 100 + the frame's index as checksum.
std::map<int, std::vector<std::string>> rows_by_frame(const std::vector<std::string>& lines) {
    std::map<int, std::vector<std::string>> rows;
    // Index 2 skips the names and units header lines.
    for (std::size_t i = 2; i < lines.size(); ++i) {
        auto fields = split(lines[i], ',');
        // Only complete rows are keyed, the time column plus 286 fields; checksum 100 becomes
        // frame 1.
        if (fields.size() == 1 + 286)
            rows[std::stoi(fields.back()) - 100 + 1] = std::move(fields);
    }
    return rows;
}

} // namespace

TEST(SunaEndToEnd, LogsLightAndDarkFramesAndSkipsTheSpoiledOnes) {
    TempDir dir;
    const fs::path config = dir.path() / "selkora_cfg.json";
    const fs::path logs = dir.path() / "logs";
    const fs::path port = dir.path() / "port";
    const fs::path calibration = dir.path() / "SNA0345.cal";
    std::ofstream(calibration) << "/* SUNA V2 */\nC0 189.5\nC1 0.8\nC2 -1e-4\n";
    const Map entry{{"module", "sunav2"},
                    {"manufacturer", "Satlantic"},
                    {"model", "SUNA"},
                    {"serial_number", "0345"},
                    {"calibration_file", calibration.string()},
                    {"log_path", logs.string()},
                    {"log_raw", true},
                    {"log_products", true}};
    write_single_instrument_config(config, UUID, entry);

    // Sixty frames at rate 20, every fifth one dark and every seventh one spoiled.
    ChildProcess sim("selkora-sim",
                     {"sunav2", "--pty", port.string(), "--rate", "20", "--count", "60",
                      "--dark-every", "5", "--corrupt-every", "7", "--split"},
                     dir.path() / "sim.out");
    // The logger can only open the port once the simulator has created the pseudo-terminal link.
    ASSERT_TRUE(eventually([&] { return fs::exists(port); })) << read_all(dir.path() / "sim.out");
    ChildProcess logger("selkora-logger",
                        {"--config", config.string(), "0", "--port", port.string()},
                        dir.path() / "logger.out");
    // Frame 60 is the last one sent, so once its row is in the products file the logger can be
    // stopped; a SIGTERM must still give exit code 0.
    ASSERT_TRUE(eventually([&] {
        const fs::path csv = only_file(logs, ".csv");
        return !csv.empty() && rows_by_frame(lines_of(read_all(csv))).count(60) == 1;
    })) << read_all(dir.path() / "logger.out");
    logger.signal(SIGTERM);
    ASSERT_EQ(logger.wait(), 0) << read_all(dir.path() / "logger.out");

    const auto lines = lines_of(read_all(only_file(logs, ".csv")));
    std::string names = "time", units = "yyyy/mm/dd HH:MM:SS.fff";
    for (const auto& field : suna::suna_v2_layout().fields) {
        names += "," + field.name;
        units += "," + field.unit;
    }
    EXPECT_EQ(lines[0], names);
    EXPECT_EQ(lines[1], units);
    const auto rows = rows_by_frame(lines);
    // frames 7, 14, ... are spoiled in turn: a field short, a non-numeric integer, an empty
    // integer (logged as nan), an unknown frame type (not logged)
    for (int frame = 45; frame <= 60; ++frame) {
        // Frame 14 gives (2 − 1) % 4 = 1, a non-numeric integer, not logged; frame 49 gives 6 % 4
        // = 2, logged with nan; frame 56 gives 3, an unknown type.
        const int turn = frame % 7 == 0 ? (frame / 7 - 1) % 4 : -1;
        const bool logged = turn == -1 || turn == 2;
        ASSERT_EQ(rows.count(frame), logged ? 1u : 0u) << frame;
        if (!logged)
            continue;
        const auto& row = rows.at(frame);
        EXPECT_EQ(row[1], frame % 5 == 0 ? "SATSDF0345" : "SATSLF0345") << frame;
        // row[1 + 11] is frame field 11, which is nan only in the turn that empties an integer.
        EXPECT_EQ(row[1 + 11] == "nan", turn == 2) << frame;
    }
}
