/*
 * Tests the Ontrak driver's setup checks, its parsing of readings, flow and alarm logic, and its
 * serial polling against an ADU module emulated on a pseudo-terminal. PeerADU runs a thread that
 * decodes 8-byte reports, records each command and answers counter and relay reads. `eventually`
 * polls a condition on real time, since the driver's reader thread runs on its own. Driver signals
 * are gathered in vectors under a mutex, because they are emitted from that thread. A fake clock
 * is used only where the data time-out is checked.
 */
#include "instruments/ontrak.h"

#include "../scripted_interface.h"
#include "../signal_recorder.h"
#include "../temp_dir.h"
#include "common/errors.h"
#include "instruments/interfaces/interface_kinds.h"
#include "ontrak_entry.h"
#include "pty_peer.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <mutex>
#include <thread>

using namespace selkora;

namespace {

// Returns the ValueError message setup raises, or an empty string when setup succeeds; any other
// exception propagates and fails the test.
std::string setup_error(const Map& cfg) {
    InstrumentSignals signal;
    Ontrak driver("uuid", cfg, signal);
    try {
        driver.setup(cfg);
    } catch (const ValueError& e) {
        return e.what();
    }
    return {};
}

// An ADU module on a pseudo-terminal: answers reports, holds relay positions, counts 23 pulses
// per counter read; records every command.
class PeerADU {
public:
    // Members initialise in declaration order, not in list order; thread_ is declared last, so
    // serve() starts only after pty_, path_, the mutex, the relays and done_ exist.
    PeerADU() : pty_(std::make_unique<PtyPeer>()), thread_([this] { serve(); }) {}
    // unplug() may already have joined the thread, which is why the join is guarded by joinable().
    ~PeerADU() {
        done_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    const std::string& path() const { return path_; }
    // The module is unplugged: the far side of the line closes.
    void unplug() {
        done_ = true;
        thread_.join();
        pty_.reset();
    }
    std::vector<std::string> commands() {
        std::lock_guard lock(mutex_);
        return commands_;
    }
    // Works on a copy taken under the lock, so the search does not hold the mutex while the
    // serving thread records.
    bool saw(const std::string& command) {
        const auto all = commands();
        return std::find(all.begin(), all.end(), command) != all.end();
    }
    // When set, commands are still recorded and relay writes still take effect, but no reply is
    // sent.
    std::atomic<bool> silent{false};

private:
    // Each 0.05 s receive may bring part of a report; bytes pile up in pending and only whole
    // 8-byte reports are consumed, so a report split across reads is still decoded.
    void serve() {
        std::string pending;
        while (!done_) {
            pending += pty_->receive(0.05);
            while (pending.size() >= 8) {
                const std::string report = pending.substr(0, 8);
                pending.erase(0, 8);
                // The command text runs from byte 1 to the first NUL after it; for example
                // "\x01RPK1\0\0\0" gives "RPK1".
                const std::string command = report.substr(1, report.find('\0', 1) - 1);
                {
                    std::lock_guard lock(mutex_);
                    commands_.push_back(command);
                }
                std::string reply;
                // RC reads answer 23 every time, so each counter read counts 23 pulses; RPKn
                // answers the stored position of relay n; SKn closes and RKn opens relay n with no
                // reply.
                if (command.starts_with("RC"))
                    reply = "23";
                else if (command.starts_with("RPK"))
                    reply = std::string(1, relays_[static_cast<std::size_t>(command[3] - '0')]);
                else if (command.starts_with("SK") || command.starts_with("RK"))
                    relays_[static_cast<std::size_t>(command[2] - '0')] =
                        command[0] == 'S' ? '1' : '0';
                // Replies are framed like requests: 8 bytes, byte 0 set to 0x01, the text from
                // byte 1 and NUL padding after it.
                if (!reply.empty() && !silent) {
                    std::string report(8, '\0');
                    report[0] = '\x01';
                    report.replace(1, reply.size(), reply);
                    pty_->send(report);
                }
            }
        }
    }

    std::unique_ptr<PtyPeer> pty_;
    std::string path_ = pty_->path();
    std::mutex mutex_;
    std::vector<std::string> commands_;
    std::array<char, 4> relays_{'1', '0', '0', '0'}; // relay 0 closed at power-up
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Checks the condition every 20 ms on the steady clock, so stepping the driver's fake clock does
// not shorten or lengthen the wait.
bool eventually(const std::function<bool()>& condition, double seconds = 10) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

} // namespace

TEST(OntrakSetup, RefusesWhatTheModelCannotDo) {
    TempDir dir;
    const Map good = adu208(dir.str());
    EXPECT_EQ(setup_error(good), "");
    struct Case {
        std::vector<std::pair<std::string, Value>> changes;
        std::string message;
    };
    // Each case applies its changes on top of the valid ADU208 entry and expects exactly the
    // message setup raises.
    const std::vector<Case> cases = {
        {{{"model", "ADU300"}},
         "Model not supported. Supported models are: ADU100, ADU200, ADU208, ADU222"},
        {{{"relay1_mode", "Valve"}}, "Valve not supported by ADU208."},
        {{{"model", "ADU100"},
          {"relay0_mode", "Switch (two-wire)"},
          {"analog_channels_enabled", List{std::int64_t{2}}},
          {"analog_channels_gains", List{std::int64_t{1}}}},
         "Switch (two-wire) not supported by ADU100."},
        {{{"model", "ADU100"},
          {"analog_channels_enabled", List{std::int64_t{2}}},
          {"analog_channels_gains", List{std::int64_t{0}}}},
         "Analog channel 2 has no gain 0."},
        {{{"interface", "bluetooth"}}, "Invalid communication interface bluetooth"},
    };
    for (const Case& c : cases) {
        Map cfg = good;
        for (const auto& [key, value] : c.changes)
            cfg[key] = value;
        EXPECT_EQ(setup_error(cfg), c.message);
    }
    // A missing key is reported with underscores turned into spaces, e.g. relay1_mode becomes
    // "relay1 mode".
    Map no_mode = good;
    no_mode.erase("relay1_mode");
    EXPECT_EQ(setup_error(no_mode), "Missing field relay1 mode");
    Map no_counters = good;
    no_counters.erase("event_counter_channels_enabled");
    EXPECT_EQ(setup_error(no_counters), "Missing field event counter channels enabled");
}

TEST(OntrakSetup, VariablesPanelsAndInterface) {
    TempDir dir;
    InstrumentSignals signal;
    Ontrak driver("uuid", adu208(dir.str()), signal);
    driver.setup(adu208(dir.str()));
    // Relay 0 is set up as a pump and relay 1 as a switch, so only slot 0 gets pump controls and
    // only slot 1 gets flow controls.
    EXPECT_EQ(driver.widget_pump_controls_enabled, (std::vector<bool>{true, false, false, false}));
    EXPECT_EQ(driver.widget_flow_controls_enabled, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(
        driver.widget_aux_data_variable_names,
        (std::vector<std::string>{"Pump #0", "Switch #1", "Flow #0 (L/min)", "Flow Status #0"}));
    EXPECT_EQ(driver.widgets_to_load.size(), 8u);
    // Index 5 of the widgets to load is given id 1.
    EXPECT_EQ(driver.widgets_to_load_options[5].at("id").as_int(), 1);
    // The main window opens a serial dialog for the serial route.
    EXPECT_TRUE(is_of_kind(driver.interface(), "serial"));
}

TEST(OntrakReadings, FlowsAnalogValuesAuxAndTheLowFlowAlarm) {
    TempDir dir;
    InstrumentSignals signal;
    Map cfg = adu208(dir.str());
    // An ADU100 with relay 1 off and analog channel 2 at gain 1; the fields parsed below are the
    // pump state, the counter read time, the pulse count and the analog value.
    cfg["model"] = "ADU100";
    cfg["relay1_enabled"] = false;
    cfg["analog_channels_enabled"] = List{std::int64_t{2}};
    cfg["analog_channels_gains"] = List{std::int64_t{1}};
    Ontrak driver("uuid", cfg, signal);
    driver.setup(cfg);
    std::vector<List> aux;
    int alarms = 0;
    QObject::connect(&signal, &InstrumentSignals::new_aux_data, [&](List d) { aux.push_back(d); });
    QObject::connect(&signal, &InstrumentSignals::alarm_custom, [&](QString text, QString) {
        EXPECT_EQ(text, "Low flow (<2 L/min).");
        ++alarms;
    });

    // With no earlier counter read there is no interval, so the flow is NaN; the analog count
    // 32768 maps onto 0–10 at 65535 full scale, about 5.0001.
    List first = driver.parse("True,1000.0,5.0,32768.0");
    EXPECT_TRUE(std::isnan(first[1].as_double()));
    EXPECT_DOUBLE_EQ(first[2].as_double(), 32768.0 / 65535 * 10);
    driver.handle_data(first, 1000);
    EXPECT_EQ(aux.back(), (List{"On", "nan", "UNKNOWN", "5.0001"}));

    const List second = driver.parse("True,1030.0,23.0,nan");
    // 23 pulses counted 30 s after the read at 1000, which is 0.5 min, with k-factor 1381 from the
    // entry.
    EXPECT_NEAR(second[1].as_double(), 23 / 1381.0 * 3.78541 / 0.5, 1e-12);
    EXPECT_TRUE(std::isnan(second[2].as_double()));

    // The first flow above 0.1 L/min starts the watch; the 121st low reading in a row raises.
    driver.handle_data(List{true, 0.2, 5.0}, 1001);
    for (int k = 0; k < 120; ++k)
        driver.handle_data(List{true, 1.5, 5.0}, 1002 + k);
    EXPECT_EQ(alarms, 0);
    EXPECT_EQ(aux.back()[2], Value("WARNING"));
    // This is the first reading that raises the alarm after the low run began at 1001.
    driver.handle_data(List{true, 1.5, 5.0}, 1200);
    EXPECT_EQ(alarms, 1);
    // A later flow of 3 L/min neither raises a second alarm nor brings the status back from
    // CRITICAL.
    driver.handle_data(List{true, 3.0, 5.0}, 1201);
    EXPECT_EQ(alarms, 1);
    EXPECT_EQ(aux.back()[2], Value("CRITICAL"));
}

TEST(OntrakSerialRoute, PollsSwitchesPumpsOffAtCloseAndCountsAfreshOnReconnect) {
    TempDir dir;
    PeerADU peer;
    InstrumentSignals signal;
    const Map cfg = adu208(dir.str());
    Ontrak driver("uuid", cfg, signal);
    driver.setup(cfg);
    std::vector<List> aux;
    std::mutex aux_mutex;
    QObject::connect(&signal, &InstrumentSignals::new_aux_data, [&](List d) {
        std::lock_guard lock(aux_mutex);
        aux.push_back(d);
    });
    // The 0.2 s time-out bounds each wait for a reply, so a missing answer ends that read instead
    // of stalling the poll.
    const Map port{{"port", peer.path()}, {"timeout", 0.2}};
    driver.open(port);
    ASSERT_TRUE(eventually([&] { return peer.commands().size() >= 4; }));
    const auto start = peer.commands();
    // The order of these first commands is checked: CPA1111 first, then a counter read, then a
    // position read of each enabled relay.
    EXPECT_EQ(std::vector<std::string>(start.begin(), start.begin() + 4),
              (std::vector<std::string>{"CPA1111", "RC0", "RPK0", "RPK1"}));
    // The pump skips its first hour: the module said closed, so the first cycle opens it.
    ASSERT_TRUE(eventually([&] { return peer.saw("RK0"); }));
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(aux_mutex);
        return aux.size() >= 2;
    }));
    {
        std::lock_guard lock(aux_mutex);
        // The first reading has no earlier count to take a difference from, so its flow is NaN.
        EXPECT_EQ(aux.front()[2], Value("nan")); // no flow over the time before the connection
        EXPECT_NE(aux.back()[2], Value("nan"));
    }

    // The panel forces the pump on; closing switches it off on the wire and keeps the mode.
    driver.relays[0]->mode = Relay::ON;
    ASSERT_TRUE(eventually([&] { return peer.saw("SK0"); }));
    driver.close();
    // Waits at most 2 s for the final RK0 that close() sends to open the pump relay.
    ASSERT_TRUE(eventually([&] { return peer.commands().back() == "RK0"; }, 2));
    const std::size_t at_close = peer.commands().size();
    EXPECT_EQ(driver.relays[0]->mode, Relay::ON);

    // After 300 ms with no new commands, polling has stopped, not merely slowed.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(peer.commands().size(), at_close);
    {
        std::lock_guard lock(aux_mutex);
        aux.clear();
    }
    driver.open(port);
    ASSERT_TRUE(eventually([&] {
        std::lock_guard lock(aux_mutex);
        return !aux.empty();
    }));
    {
        std::lock_guard lock(aux_mutex);
        // The counter history starts afresh with the new connection, so the first reading is NaN
        // again rather than a flow over the closed period.
        EXPECT_EQ(aux.front()[2], Value("nan"));
    }
    // The pump follows its mode again in the new connection.
    ASSERT_TRUE(eventually([&] {
        const auto all = peer.commands();
        // Searches only the commands after at_close, so the SK0 sent before the close does not
        // count.
        return std::find(all.begin() + static_cast<long>(at_close), all.end(), "SK0") != all.end();
    }));
    driver.close();
}

TEST(OntrakSerialRoute, AnUnpluggedModuleRaisesTheAlarmsAndTheCloseCompletes) {
    TempDir dir;
    PeerADU peer;
    InstrumentSignals signal;
    const Map cfg = adu208(dir.str());
    Ontrak driver("uuid", cfg, signal);
    driver.setup(cfg);
    std::atomic<int> data_alarms{0};
    std::vector<std::string> custom;
    std::mutex custom_mutex;
    // Adds one for each raise; lowering signals add zero.
    QObject::connect(&signal, &InstrumentSignals::alarm, [&](bool on) { data_alarms += on; });
    QObject::connect(&signal, &InstrumentSignals::alarm_custom, [&](QString text, QString) {
        std::lock_guard lock(custom_mutex);
        custom.push_back(text.toStdString());
    });
    driver.open(Map{{"port", peer.path()}, {"timeout", 0.2}});
    ASSERT_TRUE(eventually([&] { return peer.saw("RK0"); })); // the pump's first-hour skip
    driver.relays[0]->mode = Relay::ON;
    ASSERT_TRUE(eventually([&] { return peer.saw("SK0"); }));
    // Joins the peer's thread and closes its end, so the driver's next read or write on the line
    // fails.
    peer.unplug();
    // The failed poll ends the connection; the pump may still run, and the operator is told.
    ASSERT_TRUE(eventually([&] { return !driver.alive(); }));
    EXPECT_GE(data_alarms, 1);
    std::lock_guard lock(custom_mutex);
    // Exactly one custom alarm is expected, and the relay mode set by the panel is kept.
    EXPECT_EQ(custom, std::vector<std::string>{"Pumps may still be running."});
    EXPECT_EQ(driver.relays[0]->mode, Relay::ON);
}

TEST(OntrakSerialRoute, ASilenceLongerThanTheDataTimeOutRaisesTheAlarmRepliesClearIt) {
    TempDir dir;
    PeerADU peer;
    InstrumentSignals signal;
    Recorder recorder(signal);
    FakeClock clock;
    const double start = clock.now();
    const Map cfg = adu208(dir.str());
    Ontrak driver("uuid", cfg, signal);
    driver.setup(cfg);
    driver.set_clock(clock);
    const auto readings = [&] {
        std::lock_guard lock(recorder.mutex);
        return recorder.aux_data.size();
    };
    const auto alarms = [&] {
        std::lock_guard lock(recorder.mutex);
        return recorder.alarms;
    };
    // Two more readings: at least one whole cycle ran under what the test set before.
    const auto two_more_readings = [&] {
        const std::size_t seen = readings();
        return eventually([&] { return readings() >= seen + 2; });
    };
    driver.open(Map{{"port", peer.path()}, {"timeout", 0.2}});
    ASSERT_TRUE(eventually([&] { return readings() >= 1; }));

    peer.silent = true;
    ASSERT_TRUE(two_more_readings());
    // One second short of the time-out since the start: no alarm may be raised yet.
    clock.set(start + Instrument::DATA_TIMEOUT - 1);
    ASSERT_TRUE(two_more_readings());
    EXPECT_TRUE(alarms().empty());
    // One second past the time-out, measured from the clock value read at the start.
    clock.set(start + Instrument::DATA_TIMEOUT + 1);
    ASSERT_TRUE(eventually([&] { return !alarms().empty(); }));
    ASSERT_TRUE(two_more_readings());
    // The silence goes on for further cycles, yet the alarm is raised only once.
    EXPECT_EQ(alarms(), std::vector<bool>{true}); // raised once for the whole silence

    peer.silent = false;
    // The first reply after the silence lowers the alarm, giving raise then lower.
    ASSERT_TRUE(eventually([&] { return alarms().size() == 2; }));
    EXPECT_EQ(alarms(), (std::vector<bool>{true, false}));

    // The polling keeps its pace when the clock is stepped back an hour.
    clock.set(start - 3600);
    ASSERT_TRUE(two_more_readings());
    EXPECT_EQ(alarms().size(), 2U);
    EXPECT_TRUE(driver.alive());
    driver.close();
}
