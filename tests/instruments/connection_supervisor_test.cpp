// The reconnection policy on a real instrument and reader thread, over an interface whose link
// the test pulls and restores; the test moves the supervisor's clock by hand.
#include "instruments/connection_supervisor.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace selkora;
using Event = ConnectionSupervisor::Event;

namespace {

// A link that can be pulled (reads fail, opens fail) and restored.
class PluggableInterface final : public Interface {
public:
    // Reports the private flag, which only a successful open sets and close clears; a failed open
    // leaves it false.
    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override { return 0.02; }
    std::string name() const override { return open_ ? "plug:1" : "plug"; }
    // Counts every call and records the parameters before checking the plug, so failed attempts
    // are counted too and the test can check which parameters a reconnection reused.
    void open(const Map& parameters) override {
        ++opens;
        last_parameters = parameters;
        // While pulled, open throws IoError and the interface stays closed, so each reconnection
        // attempt fails until the test restores the link.
        if (!plugged)
            throw IoError("Could not open port plug: No such file or directory");
        open_ = true;
    }
    void close() override { open_ = false; }
    // While pulled, every read throws; the pull helper waits for this to make the instrument stop
    // being alive.
    std::string read(std::optional<std::size_t>) override {
        if (!plugged)
            throw InterfaceException("device vanished");
        // The 5 ms pause paces the reader to about one line every 5 ms instead of a busy loop. The
        // line "1,2.5\r\n" fits the instrument's comma separator and CRLF terminator, giving count
        // 1 and temp 2.5.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return "1,2.5\r\n";
    }
    std::size_t write(std::string_view data) override { return data.size(); }

    // Atomic because the test body flips plugged and reads opens while the instrument's reader
    // thread calls read.
    std::atomic<bool> plugged{true};
    std::atomic<int> opens{0};
    Map last_parameters;

private:
    std::atomic<bool> open_{false};
};

// A generic two-column instrument (count as int, temp as float) whose interface is the pluggable
// one, so its link can be pulled under a live reader.
class PluggableInstrument : public Instrument {
public:
    PluggableInstrument(InstrumentSignals& signal)
        : Instrument("u1",
                     Map{{"model", "GEN"},
                         {"serial_number", "001"},
                         {"module", "generic"},
                         {"separator", Bytes{","}},
                         {"terminator", Bytes{"\r\n"}},
                         {"log_path", ""},
                         {"log_raw", false},
                         {"log_products", false},
                         {"variable_columns", List{0, 1}},
                         {"variable_types", List{"int", "float"}},
                         {"variable_names", List{"count", "temp"}},
                         {"variable_units", List{"1", "degC"}},
                         {"variable_precision", List{"%d", "%.2f"}}},
                     signal) {
        // Configures from the map given to the base, then installs the pluggable interface. link
        // is a non-owning pointer to the object that interface_ now owns, kept so the test can
        // pull the link and count opens.
        setup(cfg());
        auto plug = std::make_unique<PluggableInterface>();
        link = plug.get();
        interface_ = std::move(plug);
    }
    PluggableInterface* link;
};

// Members are built in declaration order, so signal_set exists before the instrument that takes it
// and the instrument before the supervisor that takes it.
class ConnectionSupervisorTest : public ::testing::Test {
protected:
    InstrumentSignals signal_set;
    PluggableInstrument instrument{signal_set};
    ConnectionSupervisor supervisor{instrument};
    // The same map is expected back in last_parameters after a reconnection.
    const Map parameters{{"port", "/dev/plug"}};

    // Pulls the link and waits until the reader thread has closed the instrument.
    void pull() {
        // Polls every 5 ms, up to 2000 times (about 10 s), for the reader to notice the failing
        // reads and close the instrument.
        instrument.link->plugged = false;
        for (int i = 0; i < 2000 && instrument.alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A fatal assertion in a void helper only leaves pull; the calling test goes on and fails
        // at its next check.
        ASSERT_FALSE(instrument.alive());
        // the reader thread ends just after it closed the instrument
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
};

} // namespace

// The supervisor's clock is the number passed to tick, in seconds. The loss is seen at 100, and
// the delays after it run 1, 2, 4, then 5 and 5, because the doubled 8 is capped at 5.
TEST_F(ConnectionSupervisorTest, TriesAfterOneSecondThenDoublesTheDelayUpToFive) {
    supervisor.open(parameters);
    supervisor.log_start();
    // While connected, tick reports nothing.
    EXPECT_EQ(supervisor.tick(0), Event::none);
    pull();
    EXPECT_FALSE(instrument.log_active()); // the lost connection stopped logging

    // The first tick after the loss reports it once and starts the backoff from this tick's time.
    EXPECT_EQ(supervisor.tick(100), Event::lost);
    EXPECT_TRUE(supervisor.reconnecting());
    // attempts are due at 101, 103, 107, 112, 117: ticks just before each make none
    const int opens_before = instrument.link->opens;
    // At each due time the supervisor makes exactly one open, and it fails while the link is
    // pulled. Four failures add four opens and four attempts; a tick 0.01 s early makes none.
    for (const double due : {101.0, 103.0, 107.0, 112.0}) {
        EXPECT_EQ(supervisor.tick(due - 0.01), Event::none);
        EXPECT_EQ(supervisor.tick(due), Event::none);
    }
    EXPECT_EQ(instrument.link->opens, opens_before + 4);
    EXPECT_EQ(supervisor.attempts(), 4);

    // The link comes back before the fifth due time; 116.99 is still early, and the open at 117
    // succeeds.
    instrument.link->plugged = true;
    EXPECT_EQ(supervisor.tick(116.99), Event::none);
    EXPECT_EQ(supervisor.tick(117), Event::reconnected);
    EXPECT_FALSE(supervisor.reconnecting());
    EXPECT_TRUE(instrument.alive());
    // Logging was on when the connection was lost, so the reconnection restarts it.
    EXPECT_TRUE(instrument.log_active()); // logging resumes, into new files
    EXPECT_EQ(instrument.link->last_parameters, parameters);
    // Reconnected is reported once; the next tick sees a healthy connection.
    EXPECT_EQ(supervisor.tick(118), Event::none);
    supervisor.close();
}

// Logging was stopped before the loss, so the reconnection does not start it. The reconnection at
// tick 1 also shows that the first attempt comes 1 s after a loss seen at tick 0.
TEST_F(ConnectionSupervisorTest, LoggingOffAtTheLossStaysOff) {
    supervisor.open(parameters);
    supervisor.log_start();
    supervisor.log_stop();
    pull();
    EXPECT_EQ(supervisor.tick(0), Event::lost);
    instrument.link->plugged = true;
    EXPECT_EQ(supervisor.tick(1), Event::reconnected);
    EXPECT_TRUE(instrument.alive());
    EXPECT_FALSE(instrument.log_active());
    supervisor.close();
}

TEST_F(ConnectionSupervisorTest, TheOperatorsCloseAndAnUntickedBoxMakeNoAttempt) {
    // close while connected: nothing to reconnect
    supervisor.open(parameters);
    supervisor.close();
    // After the operator's close there is no loss to report, even when ticks arrive long after.
    EXPECT_EQ(supervisor.tick(0), Event::none);
    EXPECT_EQ(supervisor.tick(10), Event::none);
    EXPECT_FALSE(instrument.alive());

    // close while reconnecting stops the attempts
    supervisor.open(parameters);
    pull();
    EXPECT_EQ(supervisor.tick(20), Event::lost);
    // Closing ends the reconnection; the later tick at 30, past any due time, makes no open even
    // with the link restored.
    supervisor.close();
    EXPECT_FALSE(supervisor.reconnecting());
    instrument.link->plugged = true;
    const int opens = instrument.link->opens;
    EXPECT_EQ(supervisor.tick(30), Event::none);
    EXPECT_EQ(instrument.link->opens, opens);

    // unticked: a lost connection stays closed
    supervisor.set_auto_reconnect(false);
    supervisor.open(parameters);
    pull();
    EXPECT_EQ(supervisor.tick(40), Event::none);
    instrument.link->plugged = true;
    EXPECT_EQ(supervisor.tick(50), Event::none);
    EXPECT_FALSE(instrument.alive());
    EXPECT_FALSE(supervisor.reconnecting());
}

// An entry without the key counts as enabled; only an explicit false turns it off.
TEST(AutoReconnect, IsOnUnlessTheEntrySaysOtherwise) {
    EXPECT_TRUE(auto_reconnect_enabled(Map{}));
    EXPECT_TRUE(auto_reconnect_enabled(Map{{"auto_reconnect", true}}));
    EXPECT_FALSE(auto_reconnect_enabled(Map{{"auto_reconnect", false}}));
}
