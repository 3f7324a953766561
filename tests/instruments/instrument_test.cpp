/*
 * Tests the Instrument base class through a generic two-column configuration: packets end in
 * "\r\n", and fields split on "," into an int count and a float temp. TestInstrument lets a test
 * inject a ScriptedInterface and read the buffer size. Data reaches the instrument either through
 * direct data_received calls or through play(), which runs the reader loop over a script timed by
 * a FakeClock. Emissions are collected by the Recorder from signal_recorder.h, and make() calls
 * setup before set_clock.
 */
#include "instruments/instrument.h"

#include "common/errors.h"
#include "scripted_interface.h"
#include "signal_recorder.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

using namespace selkora;

namespace {

constexpr double T0 = 1710495005.0; // 2024-03-15 09:30:05 UTC

// log_path defaults to empty, so tests that log pass a directory.
Map generic_cfg(const std::string& log_path = "") {
    return Map{{"model", "GEN"},
               {"serial_number", "001"},
               {"module", "generic"},
               {"separator", Bytes{","}},
               {"terminator", Bytes{"\r\n"}},
               {"log_path", log_path},
               {"log_raw", true},
               {"log_products", true},
               {"variable_columns", List{0, 1}},
               {"variable_types", List{"int", "float"}},
               {"variable_names", List{"count", "temp"}},
               {"variable_units", List{"1", "degC"}},
               {"variable_precision", List{"%d", "%.2f"}}};
}

class TestInstrument : public Instrument {
public:
    using Instrument::Instrument;
    // Replaces the interface built by setup, so open() reads from the test's script.
    void use_interface(std::unique_ptr<Interface> i) { interface_ = std::move(i); }
    std::size_t buffered() const { return buffer_.size(); }
};

class InstrumentTest : public ::testing::Test {
protected:
    InstrumentSignals signal_set;
    Recorder recorder{signal_set};
    FakeClock clock;

    // setup is called explicitly after construction, and the fake clock is installed afterwards.
    std::unique_ptr<TestInstrument> make(const Map& cfg) {
        auto instrument = std::make_unique<TestInstrument>("u1", cfg, signal_set);
        instrument->setup(cfg);
        instrument->set_clock(clock);
        return instrument;
    }
    // Runs the reader loop over the script until the interface closes itself.
    void play(TestInstrument& instrument, std::deque<ScriptStep> script) {
        instrument.use_interface(std::make_unique<ScriptedInterface>(clock, std::move(script)));
        instrument.open({});
        for (int i = 0; i < 2000 && instrument.alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(instrument.alive());
    }
};

} // namespace

TEST_F(InstrumentTest, CutsPacketsAtTheTerminatorAcrossChunks) {
    auto instrument = make(generic_cfg());
    // Two packets complete; "3," stays buffered.
    instrument->data_received("1,1.5\r\n2,2.5\r\n3,", T0);
    EXPECT_EQ(recorder.ts_data.size(), 2u);
    EXPECT_EQ(recorder.ts_times, (std::vector<double>{T0, T0}));
    // "\r" alone is not the terminator, so nothing new is emitted.
    instrument->data_received("3.5\r", T0 + 1);
    EXPECT_EQ(recorder.ts_data.size(), 2u);
    instrument->data_received("\n\r\n", T0 + 2);
    // the split terminator completes the third packet; the empty fourth does not parse
    ASSERT_EQ(recorder.ts_data.size(), 3u);
    EXPECT_EQ(recorder.ts_data[2], (std::vector<double>{3, 3.5}));
    EXPECT_EQ(recorder.received, 4);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(instrument->buffered(), 0u);
}

// Splitting " 12 ,3.5,x" gives " 12 ", "3.5" and "x", so column -1 is "x" and -2 is "3.5", counted
// from the end. Column 3 is out of range, which raises IndexError. Column 2 read as a float, or
// the type name "double", raises ValueError at parse time; setup accepted "double", since make did
// not throw.
TEST_F(InstrumentTest, ParsesTypedColumns) {
    struct Case {
        List columns;
        List types;
        std::optional<List> values; // nullopt: the packet fails
        bool index_error;
    };
    const Case cases[] = {
        {List{0, 1}, List{"int", "float"}, List{12, 3.5}, false},
        {List{-1, 0}, List{"float", "int"}, std::nullopt, false}, // "x" is no float
        {List{-2, 0}, List{"float", "int"}, List{3.5, 12}, false},
        {List{0, 3}, List{"int", "float"}, std::nullopt, true},
        {List{0, 2}, List{"int", "float"}, std::nullopt, false},
        {List{0, 1}, List{"int", "double"}, std::nullopt, false},
    };
    for (const auto& c : cases) {
        Map cfg = generic_cfg();
        cfg["variable_columns"] = c.columns;
        cfg["variable_types"] = c.types;
        auto instrument = make(cfg);
        if (c.values) {
            // The spaces around 12 do not stop it parsing as an int.
            EXPECT_EQ(instrument->parse(" 12 ,3.5,x"), *c.values);
        } else if (c.index_error) {
            EXPECT_THROW(instrument->parse("12,3.5,x"), IndexError);
        } else {
            EXPECT_THROW(instrument->parse("12,3.5,x"), ValueError);
        }
    }
}

TEST_F(InstrumentTest, SetupRefusesIncompleteEntries) {
    const auto setup_error = [&](Map cfg) {
        try {
            make(cfg);
        } catch (const ValueError& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    Map missing = generic_cfg();
    missing.erase("log_path");
    // Each incomplete entry is refused with its own message; for an empty terminator any error is
    // enough.
    EXPECT_EQ(setup_error(missing), "Missing field log_path");
    Map short_units = generic_cfg();
    short_units["variable_units"] = List{"1"};
    EXPECT_EQ(setup_error(short_units), "variable_units invalid length");
    Map bad_interface = generic_cfg();
    bad_interface["interface"] = "carrier-pigeon";
    EXPECT_EQ(setup_error(bad_interface), "Invalid communication interface carrier-pigeon");
    Map empty_terminator = generic_cfg();
    empty_terminator["terminator"] = Bytes{""};
    EXPECT_NE(setup_error(empty_terminator), "no error");
}

TEST_F(InstrumentTest, NamesItself) {
    // The expectations fit a rule of cutting model and serial to five characters each and trimming
    // spaces. " Abc " becomes "Abc" and "  123" becomes "123"; short names such as "ACS 301" stay
    // whole.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"ACS", "301", "ACS 301"},
        {"HydroScat", "HS6-12345", "Hydro ... HS6-1"},
        {" Abc  Def", "  12345678", "Abc ... 123"},
    };
    for (const auto& [model, serial, expected] : cases) {
        Map cfg = generic_cfg();
        cfg["model"] = model;
        cfg["serial_number"] = serial;
        EXPECT_EQ(make(cfg)->short_name(), expected);
    }
    auto instrument = make(generic_cfg());
    // The log prefix joins model and serial with no space, and to_text shows "[off]" while not
    // open.
    EXPECT_EQ(instrument->bare_log_prefix(), "GEN001");
    EXPECT_EQ(instrument->to_text(), "GEN 001[off]");
    EXPECT_EQ(instrument->interface_name(), "com");
    EXPECT_EQ(instrument->log_filename(), "GEN001_<date>_<time>.raw");
}

// The alarm is raised only after data has been seen and then more than 60 s pass without any:
// 161.5 − 101 = 60.5 s. It is raised once, and cleared (false) when data returns at T0 + 210.
TEST_F(InstrumentTest, RaisesTheDataAlarmOncePerSilence) {
    auto instrument = make(generic_cfg());
    play(*instrument, {{"", T0}, // no alarm before the first data
                       {"", T0 + 100},
                       {"1,2\r\n", T0 + 101},
                       {"", T0 + 150},
                       {"", T0 + 161.5}, // more than 60 s: alarm
                       {"", T0 + 200},   // still silent: no second alarm
                       {"2,3\r\n", T0 + 210},
                       {"", T0 + 211}});
    EXPECT_EQ(recorder.alarms, (std::vector<bool>{true, false}));
}

TEST_F(InstrumentTest, EmptiesABufferThatOutgrowsItsLimit) {
    auto instrument = make(generic_cfg());
    // The 16384-byte packet still fits the buffer and is cut at "\r\n". 16385 bytes exceed the
    // limit, so they are dropped before "1,2\r\n" arrives, and that packet then parses alone.
    play(*instrument, {{std::string(16384, 'a'), T0},
                       {"\r\n", T0 + 1},
                       {std::string(16385, 'b'), T0 + 2},
                       {"1,2\r\n", T0 + 3}});
    // the 16384-byte packet stays whole (and fails to parse); the 16385-byte buffer is dropped
    EXPECT_EQ(recorder.received, 2);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(recorder.ts_data, (std::vector<std::vector<double>>{{1, 2}}));
}

TEST_F(InstrumentTest, CountsEachLoggedPacketOnce) {
    TempDir dir;
    // In both modes only parsed packets count as logged, with or without raw logging.
    for (const bool raw : {true, false}) {
        Map cfg = generic_cfg(dir.str());
        cfg["log_raw"] = raw;
        auto instrument = make(cfg);
        instrument->log_start();
        recorder.logged = 0;
        instrument->data_received("1,2\r\n3,4\r\nx,y\r\n", T0);
        // "x,y" is in the raw file but counted corrupted, never also logged
        EXPECT_EQ(recorder.logged, 2) << raw;
        instrument->log_stop();
    }
}

TEST_F(InstrumentTest, AFailingLogLosesItsRecordsOnlyAndIsReportedOnceEachWay) {
    TempDir dir;
    // A regular file named blocker makes the log directory below it impossible to create.
    std::ofstream(dir.path() / "blocker") << "x";
    auto instrument = make(generic_cfg((dir.path() / "blocker" / "logs").string()));
    instrument->log_start();
    // The fake clock times the failure reports, separately from the packet timestamps.
    clock.set(T0);
    instrument->data_received("1,2\r\n3,4\r\n", T0);
    clock.set(T0 + 0.5);
    instrument->data_received("5,6\r\n", T0 + 0.5);
    // Still shown, neither logged nor corrupted; one report for the run of failures.
    EXPECT_EQ(recorder.ts_data.size(), 3u);
    EXPECT_EQ(recorder.corrupted, 0);
    EXPECT_EQ(recorder.logged, 0);
    ASSERT_EQ(recorder.log_failures.size(), 1u);
    EXPECT_TRUE(recorder.log_failures[0].first);
    EXPECT_EQ(recorder.log_failures[0].second.rfind("Unable to write the log files: ", 0), 0u);

    std::filesystem::remove(dir.path() / "blocker");
    clock.set(T0 + 1);
    // 0.5 s after the last failure, so the recovery report is held back.
    instrument->data_received("7,8\r\n", T0 + 1); // works, but within a second of the last failure
    EXPECT_EQ(recorder.log_failures.size(), 1u);
    clock.set(T0 + 2);
    // More than a second after the last failure, the recovery is reported with the count of
    // records that were not written.
    instrument->data_received("9,10\r\n", T0 + 2);
    EXPECT_EQ(recorder.logged, 2);
    EXPECT_EQ(recorder.corrupted, 0);
    ASSERT_EQ(recorder.log_failures.size(), 2u);
    EXPECT_FALSE(recorder.log_failures[1].first);
    // three packets, each lost in both files
    EXPECT_EQ(recorder.log_failures[1].second,
              "Writing the log files works again; 6 records were not written.");
    EXPECT_TRUE(recorder.custom_alarms.empty());
}

TEST_F(InstrumentTest, AnIoErrorEndsTheConnectionWithAnAlarm) {
    auto instrument = make(generic_cfg());
    // The script step flagged true makes the read fail, which ends the reader with an alarm (true)
    // and stops logging.
    play(*instrument, {{"1,2\r\n", T0}, {"", T0 + 1, true}});
    EXPECT_EQ(recorder.alarms, (std::vector<bool>{true}));
    EXPECT_FALSE(instrument->log_active());
}

TEST_F(InstrumentTest, AnOperatorCloseRaisesNoAlarm) {
    auto instrument = make(generic_cfg());
    // 100000 steps keep the reader busy, so only close() ends it.
    std::deque<ScriptStep> endless(100000, ScriptStep{"", T0});
    instrument->use_interface(std::make_unique<ScriptedInterface>(clock, endless));
    instrument->open({});
    instrument->log_start();
    EXPECT_EQ(instrument->to_text(), "GEN 001[alive][logging]");
    instrument->close();
    EXPECT_FALSE(instrument->alive());
    EXPECT_FALSE(instrument->log_active());
    EXPECT_TRUE(recorder.alarms.empty());
}

TEST_F(InstrumentTest, AReaderThatDidNotEndBlocksTheNextOpen) {
    auto instrument = make(generic_cfg());
    // The read of this interface takes longer to finish than close waits for it.
    instrument->use_interface(std::make_unique<ScriptedInterface>(
        clock, std::deque<ScriptStep>(100000, ScriptStep{"", T0}), 0.5));
    instrument->open({});
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    instrument->close(); // waits 0.1 s, then gives up on the wedged read
    // The earlier reader is still inside its read, so open refuses to start another.
    EXPECT_THROW(instrument->open({}), IoError);
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    // After 700 ms the pending read has returned and the port can be opened again.
    EXPECT_NO_THROW(instrument->open({}));
    instrument->close();
}
