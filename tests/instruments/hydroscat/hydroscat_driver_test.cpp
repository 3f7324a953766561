/*
 * Tests the HydroScat driver: the messages setup gives for bad settings, its variable lists,
 * spectrum and selection, the rows it writes to the products log, and how it carries on when START
 * is never answered. entry builds a full configuration map that each test adjusts, and setup_error
 * turns a ValueError from setup into its text. UnansweringHydroScat serves a pseudo-terminal from
 * its own thread until it is destroyed. The start test reads when START arrived and then sets
 * send_packets to feed the driver data.
 */
#include "instruments/hydroscat.h"

#include "../../tools/child_process.h"
#include "../signal_recorder.h"
#include "../temp_dir.h"
#include "common/errors.h"
#include "pty_peer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace selkora;

namespace {

const std::string CAL = std::string(SELKORA_FIXTURES) + "/hydroscat/hs6.cal";

// A valid configuration, as the first setup check shows. Burst mode is on but all times are zero,
// and each of the three variable lists holds one empty name.
Map entry(const std::string& log_path) {
    return Map{{"module", "hydroscat"},
               {"model", "HydroScat"},
               {"serial_number", "HS6T01"},
               {"calibration_file", CAL},
               {"burst_mode", true},
               {"sleep_on_memory_full", false},
               {"fluorescence", 2},
               {"start_delay", 0},
               {"warmup_time", 0},
               {"burst_duration", 0},
               {"burst_cycle", 0},
               {"total_duration", 0},
               {"log_period", 0},
               {"output_cal_header", false},
               {"log_path", log_path},
               {"log_raw", false},
               {"log_products", true},
               {"variable_names", List{""}},
               {"variable_units", List{""}},
               {"variable_precision", List{""}}};
}

// An empty string means setup accepted the map; errors other than ValueError propagate.
std::string setup_error(const Map& cfg) {
    InstrumentSignals signal;
    HydroScat driver("uuid", cfg, signal);
    try {
        driver.setup(cfg);
    } catch (const ValueError& e) {
        return e.what();
    }
    return {};
}

// A HydroScat that echoes each command but never answers START: it stays silent, or sends
// lines that are no answer for ever. Once told, it sends the D packets of the fixture instead.
// It answers STOP.
class UnansweringHydroScat {
public:
    enum class After { silence, garbage };

    // thread_ is the last member, so pty_, after_ and the flags are built before serve starts
    // running on them.
    explicit UnansweringHydroScat(After after) : after_(after), thread_([this] { serve(); }) {}
    // done_ is checked on every turn of serve, which waits at most 0.05 s for a line, so the join
    // returns quickly.
    ~UnansweringHydroScat() {
        done_ = true;
        thread_.join();
    }
    const std::string& path() const { return pty_.path(); }
    // started_ is read before start_time_, and serve writes start_time_ first, so a set flag
    // always comes with a time.
    std::optional<std::chrono::steady_clock::time_point> start_received() const {
        return started_ ? std::optional(start_time_.load()) : std::nullopt;
    }
    std::atomic<bool> send_packets{false};

private:
    void serve() {
        // Each "D|" line of the fixture contributes the text between its first and second bars,
        // ended with CR LF.
        std::ifstream golden(std::string(SELKORA_FIXTURES) + "/hydroscat/packets.txt");
        std::string packets;
        for (std::string text; std::getline(golden, text);)
            if (text.starts_with("D|"))
                packets += text.substr(2, text.find('|', 2) - 2) + "\r\n";
        // Every line received is echoed back with CR LF; only STOP gets an answer.
        while (!done_) {
            if (const auto line = pty_.line(0.05)) {
                pty_.send(*line + "\r\n");
                if (*line == "STOP")
                    pty_.send("'Sampling stopped.\r\n");
                if (line->starts_with("START")) {
                    start_time_ = std::chrono::steady_clock::now();
                    started_ = true;
                }
            }
            // Once send_packets is set, the whole packet set is sent again on every turn. Before
            // that, garbage mode sends a line that is no answer on every turn after START.
            if (send_packets)
                pty_.send(packets);
            else if (started_ && after_ == After::garbage)
                pty_.send("Sampling will start shortly, HS not ready\r\n");
        }
    }

    PtyPeer pty_;
    After after_;
    std::atomic<bool> done_{false}, started_{false};
    std::atomic<std::chrono::steady_clock::time_point> start_time_{};
    std::thread thread_;
};

// Runs the start test once for each way of not answering.
class HydroScatStartReply : public ::testing::TestWithParam<UnansweringHydroScat::After> {};

} // namespace

TEST_P(HydroScatStartReply, AStartWithoutAnswerEndsAtItsBoundWithTheAlarmAndLogsWhatComes) {
    TempDir dir;
    InstrumentSignals signal;
    Recorder recorder(signal);
    UnansweringHydroScat instrument(GetParam());
    HydroScat driver("uuid", entry(dir.str()), signal);
    driver.setup(entry(dir.str()));
    driver.open(Map{{"port", instrument.path()}, {"timeout", 0.2}});
    // Copies the alarms under the recorder's mutex, so the check does not race the code that
    // records them.
    const auto alarms = [&] {
        std::lock_guard lock(recorder.mutex);
        return recorder.custom_alarms;
    };
    // The start delay is 0: the reply is awaited 10 s, however many lines come meanwhile.
    ASSERT_TRUE(eventually([&] { return !alarms().empty(); }, 25));
    ASSERT_TRUE(instrument.start_received());
    const auto waited = std::chrono::steady_clock::now() - *instrument.start_received();
    // start_time_ is taken when the peer reads START, which is no earlier than when the driver
    // sent it, so 9 s is used as the lower bound.
    EXPECT_GE(waited, std::chrono::seconds(9));
    EXPECT_EQ(alarms(), std::vector<std::string>{"HydroScat did not answer the START command."});
    // After the alarm the driver still reaches RUNNING rather than stopping.
    ASSERT_TRUE(eventually([&] { return driver.state() == HydroScat::State::RUNNING; }));

    // Data arriving after the missed reply must still reach the time-series signal.
    instrument.send_packets = true;
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(recorder.mutex);
        return !recorder.ts_data.empty();
    }));
    driver.close();
}

INSTANTIATE_TEST_SUITE_P(AfterStart, HydroScatStartReply,
                         ::testing::Values(UnansweringHydroScat::After::silence,
                                           UnansweringHydroScat::After::garbage),
                         [](const auto& info) {
                             return info.param == UnansweringHydroScat::After::silence
                                        ? "Silence"
                                        : "EndlessLines";
                         });

TEST(HydroScatDriver, SetupRefusesBadSettingsWithEveryMessage) {
    TempDir dir;
    const Map good = entry(dir.str());
    // The unchanged map is accepted, so each message below comes from its own change.
    EXPECT_EQ(setup_error(good), "");
    struct Case {
        std::vector<std::pair<std::string, Value>> changes;
        std::string message;
    };
    const std::string unreadable = (dir.path() / "bad.cal").string();
    // One file has a line without an equal sign; the other has only a General section.
    std::ofstream(unreadable) << "[General]\nSerial=1\nno equal sign\n";
    const std::string no_channel = (dir.path() / "empty.cal").string();
    std::ofstream(no_channel) << "[General]\nSerial=1\n";
    // A number given as a valid string ("1") is accepted. With two bad settings both messages
    // appear, joined by a newline in that order.
    const std::vector<Case> cases = {
        {{{"fluorescence", "3"}}, "fluorescence must be 0, 1, or 2"},
        {{{"fluorescence", "one"}}, "fluorescence must be 0, 1, or 2"},
        {{{"fluorescence", "1"}}, ""},
        {{{"fluorescence", "3"}, {"log_period", -1}},
         "fluorescence must be 0, 1, or 2\nlog_period must be 0 or more"},
        {{{"start_delay", "x"}}, "start_delay must be 0 or more"},
        {{{"calibration_file", "/nowhere.cal"}}, "Calibration file not found: /nowhere.cal"},
        {{{"calibration_file", unreadable}}, "Invalid HydroScat calibration file."},
        {{{"calibration_file", no_channel}}, "Invalid HydroScat calibration file."},
        {{{"interface", "socket"}}, "HydroScat works over a serial interface only."},
    };
    for (const Case& c : cases) {
        Map cfg = good;
        for (const auto& [key, value] : c.changes)
            cfg[key] = value;
        EXPECT_EQ(setup_error(cfg), c.message) << c.message;
    }
}

TEST(HydroScatDriver, VariablesSpectrumAndSelection) {
    TempDir dir;
    InstrumentSignals signal;
    HydroScat driver("uuid", entry(dir.str()), signal);
    driver.setup(entry(dir.str()));
    EXPECT_EQ(driver.default_serial_baudrate, 9600);
    // bb channels by wavelength; fl channels are logged but not in the spectrum.
    EXPECT_EQ(driver.spectrum_plot_x_values,
              (std::vector<std::vector<double>>{{420, 550, 700, 852}}));
    // The spectrum uses only the bb wavelengths in ascending order, while the default selection
    // keeps the calibration's channel order.
    EXPECT_EQ(*driver.widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"bb420", "bb852", "bb550", "fl470", "fl700", "bb700"}));

    std::vector<std::vector<double>> rows;
    std::vector<SpectrumData> spectra;
    QObject::connect(&signal, &InstrumentSignals::new_ts_data,
                     [&](std::vector<double> d, double, bool) { rows.push_back(d); });
    QObject::connect(&signal, &InstrumentSignals::new_spectrum_data,
                     [&](SpectrumData d) { spectra.push_back(d); });
    // Adding a variable puts it first; removing one drops it and keeps the order of the rest.
    driver.update_active_timeseries_variables("Voltage", true);
    driver.update_active_timeseries_variables("bb852", false);
    EXPECT_EQ(*driver.widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"Voltage", "bb420", "bb550", "fl470", "fl700", "bb700"}));

    // [Time, Depth, bb420, bb852, bb550, fl470, fl700, bb700]
    driver.handle_data(List{45000.5, 3.5, 1.0, 8.0, 5.0, 4.7, 7.0, 7.5}, 1718000000);
    ASSERT_EQ(rows.size(), 1u);
    // Voltage is not in the data list and no H packet has come, so the row carries 0.0 for it,
    // followed by the selected channels in order.
    EXPECT_EQ(rows[0], (std::vector<double>{0.0, 1.0, 5.0, 4.7, 7.0, 7.5}));
    ASSERT_EQ(spectra.size(), 1u);
    // The spectrum takes every bb value sorted by wavelength (420, 550, 700 and 852 give 1.0, 5.0,
    // 7.5 and 8.0), including the deselected bb852.
    EXPECT_EQ(*spectra[0][0], (std::vector<double>{1.0, 5.0, 7.5, 8.0}));
}

TEST(HydroScatDriver, ProductsRowsHoldEveryChannelInCalibrationOrder) {
    TempDir dir;
    InstrumentSignals signal;
    Map cfg = entry(dir.str());
    cfg["output_cal_header"] = true;
    HydroScat driver("uuid", cfg, signal);
    driver.setup(cfg);
    driver.log_start();
    driver.handle_data(List{45000.5, 3.5, 1.0, 8.0, 5.0, 4.7, 7.0, 7.5}, 1718000000);
    driver.log_stop();
    std::string csv;
    // The loop keeps the content of the last file it meets, so the directory must hold only the
    // one log.
    for (const auto& file : std::filesystem::directory_iterator(dir.path()))
        csv = read_all(file.path());
    // With output_cal_header on, the log opens with the calibration's General section.
    EXPECT_TRUE(csv.starts_with("[General]\nserial=HS6T01\n")) << csv;
    EXPECT_NE(csv.find("[Data]\ntime,Depth,Voltage,bb420,bb852,bb550,fl470,fl700,bb700\n"),
              std::string::npos)
        << csv;
    // Depth and voltage are written to three decimals and each channel to nine, in calibration
    // order, so bb852 follows bb420 regardless of the selection.
    EXPECT_NE(csv.find(",3.500,0.000,1.000000000,8.000000000,5.000000000,4.700000000,"
                       "7.000000000,7.500000000\n"),
              std::string::npos)
        << csv;
}
