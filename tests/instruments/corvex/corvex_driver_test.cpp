// The Corvex driver on a pseudo-terminal against selkora-sim corvex: frames routed by head, the
// console's replies, the parameter mirror, head selection, the file tree and downloads.
#include "../../tools/child_process.h"
#include "../temp_dir.h"
#include "instruments/corvex.h"
#include "instruments/corvex/head_selection.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <mutex>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// What the driver's signals carried, collected on the reader thread.
struct Seen {
    // Every field is read and written under this mutex; with runs a callable under it and returns
    // its result, which the polling lambdas use.
    std::mutex mutex;
    std::vector<std::string> warnings, statuses;
    std::vector<Map> frames;
    std::vector<int> dumps;
    int lists = 0, corrupted = 0, received = 0, progress = 0;
    std::vector<bool> modes;

    explicit Seen(CorvexSignals& s) {
        QObject::connect(&s, &CorvexSignals::warning, [this](const QString& text) {
            std::lock_guard lock(mutex);
            warnings.push_back(text.toStdString());
        });
        QObject::connect(&s, &CorvexSignals::cmd_status, [this](const QString& c, bool ok) {
            std::lock_guard lock(mutex);
            statuses.push_back(c.toStdString() + (ok ? " ok" : " failed"));
        });
        QObject::connect(&s, &CorvexSignals::new_frame, [this](const Map& frame) {
            std::lock_guard lock(mutex);
            frames.push_back(frame);
        });
        QObject::connect(&s, &CorvexSignals::cmd_dump, [this](int bytes) {
            std::lock_guard lock(mutex);
            dumps.push_back(bytes);
        });
        QObject::connect(&s, &CorvexSignals::cmd_list, [this] {
            std::lock_guard lock(mutex);
            ++lists;
        });
        QObject::connect(&s, &CorvexSignals::cmd_dump_progress, [this](qint64) {
            std::lock_guard lock(mutex);
            ++progress;
        });
        QObject::connect(&s, &CorvexSignals::toggle_command_mode, [this](bool mode) {
            std::lock_guard lock(mutex);
            modes.push_back(mode);
        });
        QObject::connect(&s, &CorvexSignals::packet_corrupted, [this] {
            std::lock_guard lock(mutex);
            ++corrupted;
        });
        QObject::connect(&s, &CorvexSignals::packet_received, [this] {
            std::lock_guard lock(mutex);
            ++received;
        });
    }
    template <typename F> auto with(F f) {
        std::lock_guard lock(mutex);
        return f();
    }
};

class CorvexOnSimulator : public ::testing::Test {
protected:
    // Starts the simulator on a pseudo-terminal at dir/port at rate 5 with the extra options, and
    // waits for the port to appear, showing the simulator's output on failure. prt and sbd become
    // the head serial numbers the driver expects.
    void start(const std::vector<std::string>& sim_options, long long prt = 1001,
               long long sbd = 1002) {
        const fs::path port = dir.path() / "port";
        std::vector<std::string> arguments{"corvex", "--pty", port.string(), "--rate", "5"};
        arguments.insert(arguments.end(), sim_options.begin(), sim_options.end());
        sim = std::make_unique<ChildProcess>("selkora-sim", arguments, dir.path() / "sim.out");
        ASSERT_TRUE(eventually([&] { return fs::exists(port); }))
            << read_all(dir.path() / "sim.out");
        entry = Map{{"module", "corvex"},    {"manufacturer", "Corvex"}, {"model", "CVX"},
                    {"serial_number", "12"}, {"log_path", dir.str()},    {"log_products", true},
                    {"prt_kvs_sn", prt},     {"sbd_kvs_sn", sbd},        {"px_reg_path_prt", ""},
                    {"px_reg_path_sbd", ""}};
        // Built and set up from the same entry, then opened on the simulator's port at 115200 baud
        // with a 0.1 s timeout.
        driver = std::make_unique<Corvex>("u-corvex", entry, signal);
        driver->setup(entry);
        driver->open(Map{{"port", port.string()}, {"baudrate", 115200}, {"timeout", 0.1}});
        // The reader has started (and set the line up) once the first frame is in.
        ASSERT_TRUE(eventually([&] { return seen.with([&] { return seen.received > 0; }); }));
    }
    // Only closes a driver that start created. Members are destroyed in reverse order, so the
    // driver goes before the simulator process.
    void TearDown() override {
        if (driver)
            driver->close();
    }
    // Sends a checked command once the previous one is 0.5 s old.
    bool send(const std::string& command) {
        std::this_thread::sleep_for(std::chrono::milliseconds(520));
        return driver->send_cmd(command, true);
    }
    // Polls for a status string in the form Seen builds it, the command followed by " ok" or "
    // failed".
    bool status_seen(const std::string& status) {
        return eventually([&] {
            return seen.with([&] {
                return std::find(seen.statuses.begin(), seen.statuses.end(), status) !=
                       seen.statuses.end();
            });
        });
    }

    TempDir dir;
    CorvexSignals signal;
    Seen seen{signal};
    Map entry;
    std::unique_ptr<ChildProcess> sim;
    std::unique_ptr<Corvex> driver;
};

TEST_F(CorvexOnSimulator, RoutesFramesOfBothHeadsAndLogsTheRestRaw) {
    // The starboard head reports 1003 while the entry expects 1002, so its frames must be dropped
    // with a warning.
    start({"--quillet", "--split", "--sbd-sn", "1003"});
    EXPECT_NE(driver->interface_signal(), nullptr); // the serial monitor sees the line
    driver->log_start();
    ASSERT_TRUE(eventually([&] { return seen.with([&] { return seen.frames.size() >= 6; }); }));
    // Port frames decoded; the starboard head sends 1003 where 1002 is expected.
    ASSERT_TRUE(eventually([&] { return seen.with([&] { return !seen.warnings.empty(); }); }));
    driver->log_stop();
    {
        std::lock_guard lock(seen.mutex);
        for (const Map& frame : seen.frames) {
            // Every frame seen is a port frame (SIDE 0): none of the mismatched starboard frames
            // reached new_frame.
            EXPECT_EQ(frame.at("SIDE"), Value(0));
            EXPECT_EQ(frame.at("LU").as_list().size(), 2048u);
            EXPECT_EQ(frame.at("TAG"), Value("T"));
        }
        ASSERT_EQ(seen.warnings.size(), 1u); // at most once a minute, and never for MRDDI4
        EXPECT_EQ(seen.warnings[0].rfind("Corvex data MRDYLZ1003 not displayed due to "
                                         "inconsistent serial number.",
                                         0),
                  0u);
        EXPECT_LE(seen.corrupted, 1); // the tail of a frame sent before the port opened
    }
    // Products files are named with the model and serial number (CVX12_), and one exists for the
    // port head MRDYLZ1001.
    std::vector<std::string> csv;
    for (const auto& file : fs::directory_iterator(dir.path()))
        if (file.path().extension() == ".csv")
            csv.push_back(file.path().filename().string());
    ASSERT_FALSE(csv.empty());
    for (const auto& name : csv)
        EXPECT_NE(name.find("CVX12_"), std::string::npos) << name;
    EXPECT_TRUE(std::any_of(csv.begin(), csv.end(), [](const std::string& name) {
        return name.find("MRDYLZ1001") != std::string::npos;
    }));
}

TEST_F(CorvexOnSimulator, ConsoleRepliesCutByFramesMirrorTheParameters) {
    start({"--split"});
    ASSERT_TRUE(send("get cfg"));
    ASSERT_TRUE(status_seen("get cfg ok"));
    EXPECT_EQ(driver->get_local_cfg("FRMSBDSN"), Value(1002));
    EXPECT_EQ(driver->get_local_cfg("GPS_LATI"), Value(43.6833));
    EXPECT_EQ(driver->get_local_cfg("SENSTYPE"), Value("CorvexRadiometer"));
    // The mirror holds all 56 parameters of the get cfg reply.
    EXPECT_EQ(driver->local_cfg_keys().size(), 56u);
    // A second command within 0.5 s is refused.
    EXPECT_TRUE(send("set FRMPRTSN 0"));
    // Called at once, without the pause in send, so the driver refuses it; the refusal is the only
    // warning recorded in this test.
    EXPECT_FALSE(driver->send_cmd("get FRMPRTSN", true));
    ASSERT_TRUE(status_seen("set FRMPRTSN 0 ok"));
    // The local mirror takes the new value once the set is confirmed.
    EXPECT_EQ(driver->get_local_cfg("FRMPRTSN"), Value(0));
    ASSERT_TRUE(send("get FRMPRTSN"));
    ASSERT_TRUE(status_seen("get FRMPRTSN ok"));
    ASSERT_TRUE(send("get NOPE"));
    // An unknown parameter yields a failed status rather than a refused send.
    ASSERT_TRUE(status_seen("get NOPE failed"));
    {
        std::lock_guard lock(seen.mutex);
        EXPECT_EQ(seen.warnings, std::vector<std::string>{
                                     "Wait at least one second between command transmission."});
    }
    // FRMPRTSN was set to 0 above, so the port head differs from the expected 1001 and the report
    // names both values.
    EXPECT_EQ(driver->check_kvs_sn(),
              "Port side head disabled!\n    Corvex: FRMPRTSN=0\n    Selkora expected 1001\n");
    EXPECT_EQ(driver->check_kvs_sn("both", false), "");
}

TEST_F(CorvexOnSimulator, HeadSelectionSetsBothSerialNumbers) {
    start({});
    std::vector<std::string> sent;
    // The SBD selection keeps the starboard serial and sends 0 for the port head; the pause
    // callback sleeps the requested time.
    ASSERT_TRUE(HeadSelection::run(
        "SBD", driver->get_head_kvs_sn("PRT"), driver->get_head_kvs_sn("SBD"),
        [&](const std::string& command) {
            sent.push_back(command);
            return driver->send_cmd(command, false);
        },
        [](double seconds) {
            std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
        }));
    // On failure the message lists every status received, joined by '|'.
    ASSERT_TRUE(status_seen("set FRMSBDSN 1002 ok")) << seen.with([&] {
        std::string all;
        for (const auto& status : seen.statuses)
            all += status + "|";
        return all;
    });
    ASSERT_TRUE(status_seen("set FRMPRTSN 0 ok")) << read_all(dir.path() / "sim.out");
    EXPECT_EQ(driver->get_local_cfg("FRMPRTSN"), Value(0));
}

TEST_F(CorvexOnSimulator, ListsExploresAndDownloadsAFolder) {
    start({});
    // Stop switches the driver into command mode, which the list and dump commands below run in;
    // start at the end leaves it again.
    ASSERT_TRUE(send("stop"));
    ASSERT_TRUE(status_seen("stop ok"));
    EXPECT_TRUE(driver->command_mode());
    ASSERT_TRUE(send("list"));
    ASSERT_TRUE(status_seen("list ok"));
    EXPECT_EQ(driver->local_file_system().explore(), "0:\\\\data");
    ASSERT_TRUE(send("list 0:\\\\data"));
    ASSERT_TRUE(status_seen("list 0:\\\\data ok"));
    ASSERT_TRUE(send("dump * 0:\\\\data\\\\log0010.txt"));
    ASSERT_TRUE(eventually([&] { return seen.with([&] { return seen.dumps.size() == 1; }); }));
    ASSERT_TRUE(send("dump * 0:\\\\config.bck"));
    ASSERT_TRUE(eventually([&] { return seen.with([&] { return seen.dumps.size() == 2; }); }));
    ASSERT_TRUE(send("dump * 0:\\\\missing.txt"));
    ASSERT_TRUE(eventually([&] { return seen.with([&] { return seen.dumps.size() == 3; }); }));
    {
        std::lock_guard lock(seen.mutex);
        // Each dump signal carries a byte count: 30 for log0010.txt, whose text below is 17 + 7 +
        // 6 bytes, 512 for config.bck, and −2 for the missing file, whose "$Error: (3)" reply also
        // raises the one warning.
        EXPECT_EQ(seen.dumps, (std::vector<int>{30, 512, -2}));
        ASSERT_EQ(seen.warnings.size(), 1u);
        EXPECT_EQ(seen.warnings[0],
                  "An error occured while downloading file:\nCorvex replied $Error: (3)\n");
    }
    // Downloads land under the log path, keeping the remote folder (data/); the failed dump
    // creates no file.
    EXPECT_EQ(read_all(dir.path() / "data" / "log0010.txt"),
              "Corvex log 0010\r\nstart\r\nstop\r\n");
    EXPECT_EQ(fs::file_size(dir.path() / "config.bck"), 512u);
    EXPECT_FALSE(fs::exists(dir.path() / "missing.txt"));
    // The console still answers after the transfers.
    ASSERT_TRUE(send("start"));
    ASSERT_TRUE(status_seen("start ok"));
    EXPECT_FALSE(driver->command_mode());
}

} // namespace
