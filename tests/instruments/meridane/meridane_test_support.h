/*
 * Runs the Meridane driver against a scripted interface and gathers what it emits.
 * MeridaneRecorder connects to every data and counter signal and stores each emission under one
 * mutex, since emissions can come from the driver's reader thread. The MeridaneTest fixture builds
 * entries and a driver with the fake clock, then plays a script to the end. Tests read the
 * recorder and the files in the log directory afterwards. `play` attaches the interface, starts
 * logging and opens in that order, then waits for the driver to stop.
 */
#pragma once
// The driver under test with a scripted interface, and what its signals carried.
#include "../scripted_interface.h"
#include "../temp_dir.h"
#include "instruments/driver_table.h"
#include "instruments/meridane.h"
#include "meridane_frames.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

// Each vector grows by one per emission in arrival order; ts_data and ts_reset are pushed
// together, so index k of both belongs to the same emission.
struct MeridaneRecorder {
    std::mutex mutex;
    std::vector<std::vector<double>> ts_data;
    std::vector<bool> ts_reset;
    std::vector<selkora::SpectrumData> spectra;
    std::vector<selkora::MetaData> meta;
    // Counts of packet_received, packet_corrupted and packet_logged emissions, each raised through
    // count() under the mutex.
    int received = 0, corrupted = 0, logged = 0;

    // Connections are made in the constructor, so only signals emitted after the recorder exists
    // are seen.
    explicit MeridaneRecorder(selkora::InstrumentSignals& s) {
        using selkora::InstrumentSignals;
        QObject::connect(&s, &InstrumentSignals::packet_received, [this] { count(received); });
        QObject::connect(&s, &InstrumentSignals::packet_corrupted, [this] { count(corrupted); });
        QObject::connect(&s, &InstrumentSignals::packet_logged, [this] { count(logged); });
        // The middle double of the signal is ignored; only the values and the reset flag are kept.
        QObject::connect(&s, &InstrumentSignals::new_ts_data,
                         [this](std::vector<double> d, double, bool reset) {
                             std::lock_guard lock(mutex);
                             ts_data.push_back(d);
                             ts_reset.push_back(reset);
                         });
        QObject::connect(&s, &InstrumentSignals::new_spectrum_data,
                         [this](selkora::SpectrumData d) {
                             std::lock_guard lock(mutex);
                             spectra.push_back(d);
                         });
        QObject::connect(&s, &InstrumentSignals::new_meta_data, [this](selkora::MetaData d) {
            std::lock_guard lock(mutex);
            meta.push_back(d);
        });
    }
    // Takes a reference to one of the three counters so every counter shares the same locked
    // increment.
    void count(int& counter) {
        std::lock_guard lock(mutex);
        ++counter;
    }
};

class TestMeridane : public selkora::Meridane {
public:
    using Meridane::Meridane;
    // Replaces the driver's interface before open(), so reads come from the script rather than a
    // device.
    void use_interface(std::unique_ptr<selkora::Interface> i) { interface_ = std::move(i); }
    // Exposes how many bytes the driver holds unparsed in buffer_, for checks on leftovers after a
    // script ends.
    std::size_t buffered() const { return buffer_.size(); }
};

class MeridaneTest : public ::testing::Test {
protected:
    TempDir dir;
    selkora::InstrumentSignals signal_set;
    // Declared after signal_set, so it is constructed after it and is connected before any driver
    // made by the fixture can emit.
    MeridaneRecorder recorder{signal_set};
    FakeClock clock;

    // Builds a full entry writing logs and products into the fixture's temporary directory; only
    // the calibration files and immersed flags vary between tests.
    selkora::Map cfg(const selkora::Value& tdf_files, const selkora::Value& immersed) const {
        return selkora::Map{{"module", "meridane"},   {"manufacturer", "Meridane"},
                            {"model", "HyperOCR"},    {"serial_number", "0042"},
                            {"log_path", dir.str()},  {"log_products", true},
                            {"tdf_files", tdf_files}, {"immersed", immersed}};
    }
    selkora::Map fixture_cfg() const {
        using meridane_frames::FIXTURES;
        // The immersed list pairs with tdf_files by position: only the second file, hed.cal, is
        // marked immersed.
        return cfg(selkora::List{(FIXTURES / "hpl.cal").string(), (FIXTURES / "hed.cal").string(),
                                 (FIXTURES / "ylz.tdf").string()},
                   selkora::List{false, true, false});
    }

    // setup() runs before set_clock(), so anything setup stamps uses the driver's own clock, and
    // only later timing uses the fake clock.
    std::unique_ptr<TestMeridane> make(const selkora::Map& entry) {
        auto driver = std::make_unique<TestMeridane>("u1", entry, signal_set);
        driver->setup(entry);
        driver->set_clock(clock);
        return driver;
    }

    // Runs the reader loop over the script until the interface closes itself (which also stops
    // logging and closes the files).
    void play(TestMeridane& driver, std::deque<ScriptStep> script) {
        // The scripted interface shares the fixture clock, so script steps and driver timestamps
        // move on the same time base.
        driver.use_interface(std::make_unique<ScriptedInterface>(clock, std::move(script)));
        driver.log_start();
        driver.open({});
        // Polls at most 2000 times with 5 ms sleeps, about 10 s, before the assertion below fails
        // the test.
        for (int i = 0; i < 2000 && driver.alive(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        ASSERT_FALSE(driver.alive());
    }

    // Sorted so tests can index the files of one extension in a stable order rather than the
    // directory's iteration order.
    std::vector<std::filesystem::path> files(const std::string& extension) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == extension)
                found.push_back(entry.path());
        std::sort(found.begin(), found.end());
        return found;
    }
};
