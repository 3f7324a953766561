/*
 * Checks the Ontrak relay logic against fixed times. Relay::wanted decides from mode and schedule
 * whether the relay should be closed, and Relay::set sends SK or RK only when that differs from
 * its cache. CoupledExpiringRelay drives one relay of a pair and releases it after a set time. The
 * fixture pins the local zone to UTC, because minutes of the hour are counted in the local zone,
 * and `at` gives times as minutes after a fixed base that begins an hour.
 */
#include "instruments/ontrak_relay.h"

#include "common/errors.h"
#include "fake_adu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace selkora;

namespace {

// Minutes of the hour count in the local zone; the tests pin it to UTC.
class RelaySchedule : public ::testing::Test {
protected:
    // The zone is set before each test, and tzset makes the C library read TZ again.
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
    // 2024-06-10 06:00:00 UTC plus `minutes`.
    static double at(double minutes) { return 1717999200.0 + 60 * minutes; }
};

} // namespace

TEST_F(RelaySchedule, HourlyAcrossTheHour) {
    Relay relay(0);
    relay.hourly_start_at = 50;
    relay.on_duration = 15;
    // A slot that starts at minute 50 and lasts 15 minutes wraps the hour: closed for minutes
    // 50–59 and 0–4.
    for (int m = 0; m < 60; ++m)
        EXPECT_EQ(relay.wanted(at(m)), m >= 50 || m < 5) << m;
    relay.hourly_start_at = 15;
    relay.on_duration = 10;
    for (int m = 0; m < 60; ++m)
        EXPECT_EQ(relay.wanted(at(m)), m >= 15 && m < 25) << m;
}

TEST_F(RelaySchedule, PumpSkipsItsFirstHour) {
    Relay pump(1);
    pump.hourly_start_at = 0;
    pump.on_duration = 10;
    // The skip ends one hour after the base.
    pump.hourly_skip_before = at(0) + 3600;
    EXPECT_FALSE(pump.wanted(at(2)));
    // At exactly the end of the skip, minute 0 of the next slot, the relay is still not wanted;
    // two minutes later, inside the 0–10 slot, it is.
    EXPECT_FALSE(pump.wanted(at(60)));
    EXPECT_TRUE(pump.wanted(at(62)));
}

TEST_F(RelaySchedule, IntervalStartsWithItsOffPartWhenSetTenMinutesBack) {
    Relay relay(0);
    relay.mode = Relay::INTERVAL;
    relay.on_duration = 10;
    relay.off_duration = 30;
    // The relay is closed while the minutes since interval_start, modulo the 40-minute period, are
    // under 10. At at(0) that is 10, so it is off; at at(30) it is 40 mod 40 = 0, on; at at(40) it
    // is 10 again, off.
    relay.interval_start = at(0) - 10 * 60;
    EXPECT_FALSE(relay.wanted(at(0)));
    EXPECT_FALSE(relay.wanted(at(29.9)));
    EXPECT_TRUE(relay.wanted(at(30)));
    EXPECT_TRUE(relay.wanted(at(39.9)));
    EXPECT_FALSE(relay.wanted(at(40)));
    // No period at all: the relay stays closed rather than dividing by zero.
    relay.on_duration = 0;
    relay.off_duration = 0;
    EXPECT_TRUE(relay.wanted(at(5)));
    // A mode value outside the known modes is refused with ValueError.
    relay.mode = 7;
    EXPECT_THROW(relay.wanted(at(0)), ValueError);
}

TEST_F(RelaySchedule, WritesOnlyChangesAndKeepsTheCacheWhenAWriteFails) {
    FakeADU adu;
    Relay relay(2);
    relay.mode = Relay::ON;
    // set returns the wanted position; the second call at the same state returns true again
    // without writing, as the list of commands below shows.
    EXPECT_TRUE(relay.set(adu, at(0)));
    EXPECT_TRUE(relay.set(adu, at(1)));
    relay.mode = Relay::OFF;
    adu.refuse_writes = true;
    // The refused write makes set throw InterfaceException, and the cache keeps the last position
    // the module took.
    EXPECT_THROW(relay.set(adu, at(2)), InterfaceException);
    EXPECT_EQ(relay.cached(), true);
    adu.refuse_writes = false;
    // The next set sends RK2, because the cache still says closed.
    EXPECT_FALSE(relay.set(adu, at(3)));
    EXPECT_EQ(adu.commands, (std::vector<std::string>{"SK2", "RK2"}));

    adu.replies["RPK2"] = "1";
    EXPECT_EQ(relay.read(adu), true);
    adu.replies["RPK2"] = "";
    // An empty reply gives no position at all, not an open relay.
    EXPECT_EQ(relay.read(adu), std::nullopt);
}

TEST_F(RelaySchedule, CoupledRelayDrivesOneSideThenReleasesBoth) {
    FakeADU adu;
    CoupledExpiringRelay valve(0, 1);
    valve.mode = Relay::ON;
    valve.set(adu, at(0));
    // Driving ON first releases relay 1 and then closes relay 0.
    EXPECT_EQ(adu.commands, (std::vector<std::string>{"RK1", "SK0"}));
    valve.set(adu, at(0) + 20);
    EXPECT_EQ(adu.commands.size(), 2u);
    // 20 s after driving, relay 0 is still held; by 26 s it has been released with RK0.
    valve.set(adu, at(0) + 26);
    EXPECT_EQ(adu.commands, (std::vector<std::string>{"RK1", "SK0", "RK0"}));
    // Released, the valve holds; the pair is driven again only at the next change.
    valve.set(adu, at(5));
    EXPECT_EQ(adu.commands.size(), 3u);
    valve.mode = Relay::OFF;
    valve.set(adu, at(6));
    // Switching OFF first releases relay 0 and then closes relay 1; relay 1 is released in the
    // same way 26 s later.
    EXPECT_EQ(adu.commands, (std::vector<std::string>{"RK1", "SK0", "RK0", "RK0", "SK1"}));
    valve.set(adu, at(6) + 26);
    EXPECT_EQ(adu.commands.back(), "RK1");
}
