/*
 * Exercises the ACS driver that make_instrument builds from a config entry and a device file: its
 * setup, its refusal of unusable entries, its channel selection, and what it does with bytes
 * handed to data_received. Recorder subscribes to the fixture's InstrumentSignals and tallies
 * every emission. A ring-buffer sink on the "ACS" diagnostic logger lets tests count logged
 * messages, and log files go to a fresh temporary directory per test. Expected values come from a
 * separate acs::ACS parser calibrating the same fixture frame, so driver output is checked against
 * the codec rather than against literals.
 */
#include "instruments/acs.h"

#include "../../codecs/acs/acs_fixture.h"
#include "../temp_dir.h"
#include "codecs/acs/errors.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"
#include "instruments/driver_table.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <bit>
#include <cmath>
#include <future>
#include <thread>

using namespace selkora;
using namespace std::string_literals;

namespace {

// Near the wall clock: the raw writer names a file opened by unknown bytes after the wall clock.
const double T0 = std::floor(now_utc_seconds());
// Used only in the expected raw log, twice in a row before the corrupted packet's bytes from the
// fifth on.
const std::string REG("\xff\x00\xff\x00", 4);

// Counts the three packet signals and copies each data emission. ts_data and ts_reset grow
// together, so index i of each belongs to the same emission. The lambdas capture this, so a
// Recorder must outlive the emissions.
struct Recorder {
    std::vector<std::vector<double>> ts_data;
    std::vector<bool> ts_reset;
    std::vector<SpectrumData> spectra;
    std::vector<List> aux;
    int received = 0, corrupted = 0, logged = 0;

    explicit Recorder(InstrumentSignals& s) {
        QObject::connect(&s, &InstrumentSignals::packet_received, [this] { ++received; });
        QObject::connect(&s, &InstrumentSignals::packet_corrupted, [this] { ++corrupted; });
        QObject::connect(&s, &InstrumentSignals::packet_logged, [this] { ++logged; });
        QObject::connect(&s, &InstrumentSignals::new_ts_data,
                         [this](std::vector<double> d, double, bool reset) {
                             ts_data.push_back(d);
                             ts_reset.push_back(reset);
                         });
        QObject::connect(&s, &InstrumentSignals::new_spectrum_data,
                         [this](SpectrumData d) { spectra.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::new_aux_data,
                         [this](List d) { aux.push_back(d); });
    }
};

// Gives the big-endian bytes of the IEEE 754 double: i runs from 7 down, so the most significant
// byte comes first. For example, 1.0, whose bits are 0x3FF0000000000000, gives 3F F0 then six zero
// bytes. The expected raw log follows each packet with its read time in this form.
std::string timestamp_bytes(double t) {
    const auto bits = std::bit_cast<std::uint64_t>(t);
    std::string bytes;
    for (int i = 7; i >= 0; --i)
        bytes += static_cast<char>(bits >> (8 * i) & 0xFF);
    return bytes;
}

class ACSDriver : public ::testing::Test {
protected:
    TempDir dir;
    InstrumentSignals signal_set;
    Recorder recorder{signal_set};
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> messages =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);

    // The sink is added to the shared ACS logger for this test only. The destructor's pop_back
    // removes the last sink, so nothing else may add one in between.
    ACSDriver() { diag::get("ACS")->sinks().push_back(messages); }
    ~ACSDriver() override { diag::get("ACS")->sinks().pop_back(); }

    // Defaults to the acs4.dev fixture; serial number 305 gives the name "ACS 305" checked below.
    Map cfg(const std::filesystem::path& device = acs_fixture("acs4.dev")) const {
        return Map{{"module", "acs"},
                   {"manufacturer", "WetLabs"},
                   {"model", "ACS"},
                   {"serial_number", "305"},
                   {"device_file", device.string()},
                   {"log_path", dir.str()},
                   {"log_raw", true},
                   {"log_products", true}};
    }

    // make_instrument returns the base type; once the dynamic_cast succeeds, release hands the
    // same object to an ACS-typed owner. Any other type is recorded as a failure and yields an
    // empty pointer.
    std::unique_ptr<ACS> make(const Map& entry) {
        auto instrument = make_instrument("u1", entry, signal_set);
        auto* acs = dynamic_cast<ACS*>(instrument.get());
        EXPECT_NE(acs, nullptr);
        instrument.release();
        return std::unique_ptr<ACS>(acs);
    }

    // Each formatted line counts once, however often text appears in it, and only the last 200
    // lines kept by the sink are searched.
    int count_messages(const std::string& text) const {
        int n = 0;
        for (const auto& line : messages->last_formatted())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // extension includes the dot, as in ".bin". Anything but exactly one match is a failure; none
    // returns an empty path, and several return the first found.
    std::filesystem::path only_file(const std::string& extension) const {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == extension)
                found.push_back(entry.path());
        EXPECT_EQ(found.size(), 1u) << extension;
        return found.empty() ? std::filesystem::path() : found.front();
    }
};

} // namespace

TEST_F(ACSDriver, SetsItselfUpFromTheDeviceFile) {
    auto acs = make(cfg());
    EXPECT_EQ(acs->default_serial_baudrate, 38400);
    EXPECT_EQ(acs->default_serial_timeout, 1.0);
    EXPECT_TRUE(acs->spectrum_plot_enabled);
    EXPECT_TRUE(acs->widget_select_channel_enabled);
    EXPECT_TRUE(acs->widget_aux_data_enabled);
    // the window finds the spectrum and channel members through the GUI members interface
    const InstrumentGuiMembers* members = gui_members(*acs);
    ASSERT_EQ(members, acs.get());
    EXPECT_EQ(members->spectrum_plot_trace_names, (std::vector<std::string>{"c", "a"}));
    EXPECT_EQ(members->spectrum_plot_axis_labels.at("y_label_name").as_text(), "c or a");
    EXPECT_EQ(acs->spectrum_plot_x_values[0], (std::vector<double>{400.1, 532.3, 540.0, 700.5}));
    EXPECT_EQ(acs->widget_active_timeseries_variables_names,
              (std::vector<std::string>{"c(400.1)", "c(532.3)", "c(540.0)", "c(700.5)", "a(400.3)",
                                        "a(531.9)", "a(676.1)", "a(700.2)"}));
    // The default selection; the tie test below shows which of two equally near channels is
    // picked.
    EXPECT_EQ(*acs->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"c(532.3)", "a(531.9)", "a(676.1)"}));
    EXPECT_EQ(acs->name(), "ACS 305");
}

TEST_F(ACSDriver, RefusesAnEntryWithoutAUsableDeviceFile) {
    Map entry = cfg();
    entry.erase("device_file");
    try {
        make(entry);
        ADD_FAILURE();
    } catch (const ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing field device file");
    }
    // A device path that does not exist fails while the device file is read, with acs::ACSError
    // rather than ValueError.
    EXPECT_THROW(make(cfg(dir.path() / "missing.dev")), acs::ACSError);
}

TEST_F(ACSDriver, PicksTheFirstOfTwoEquallyNearWavelengths) {
    std::string text = read_all(acs_fixture("acs4.dev"));
    // With C400.1 and C532.3 replaced, 530.0 and 534.0 sit 2 either side of 532, and the earlier
    // one in the file is expected to win.
    text.replace(text.find("C400.1"), 6, "C530.0");
    text.replace(text.find("C532.3"), 6, "C534.0");
    const auto device = dir.path() / "tie.dev";
    std::ofstream(device) << text;
    auto acs = make(cfg(device));
    EXPECT_EQ(acs->widget_active_timeseries_variables_selected->front(), "c(530.0)");
}

TEST_F(ACSDriver, LogsRawBytesAndProductsOfPacketsSplitAcrossReads) {
    auto acs = make(cfg());
    acs->log_start();
    std::string bad = fixture_packet(45000, 2);
    // Flipping one bit of byte 45 spoils the checksum, so this packet is counted corrupted and
    // gives no products row.
    bad[45] ^= 0x20;
    const std::string stream =
        "zz" + fixture_packet(45000, 1) + bad + fixture_packet(50000, 3) + fixture_packet(45000, 4);
    // cut inside the first packet and inside the third
    acs->data_received(stream.substr(0, 30), T0);
    EXPECT_EQ(recorder.received, 0);
    // A checksum failure counts only as corrupted, not as received; a packet that fails
    // calibration counts as both, as a later test shows.
    acs->data_received(stream.substr(30, 150), T0 + 1);
    EXPECT_EQ(recorder.received, 1);
    EXPECT_EQ(recorder.corrupted, 1);
    // Packet 1 began in the read at T0 but is stamped T0 + 1, the time of the read that completed
    // it. Packets 3 and 4 both finish in this last read and take T0 + 2.
    acs->data_received(stream.substr(180), T0 + 2);
    EXPECT_EQ(recorder.received, 3);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(recorder.logged, 3);
    acs->log_stop();

    // the packets without checksums, each followed by its read's time; the pad bytes and the
    // corrupted packet's bytes between them, its registration twice
    const std::string expected_raw =
        "zz" + fixture_packet(45000, 1).substr(0, 64) + timestamp_bytes(T0 + 1) + "\x00"s + REG +
        REG + bad.substr(4) + fixture_packet(50000, 3).substr(0, 64) + timestamp_bytes(T0 + 2) +
        "\x00"s + fixture_packet(45000, 4).substr(0, 64) + timestamp_bytes(T0 + 2);
    EXPECT_EQ(read_all(only_file(".bin")), expected_raw);

    std::istringstream products(read_all(only_file(".csv")));
    std::string line;
    std::getline(products, line);
    EXPECT_EQ(line, "time,acs_timestamp,c,a,T_int,T_ext,flag_outside_calibration_range");
    std::getline(products, line);
    EXPECT_EQ(line, "yyyy/mm/dd HH:MM:SS.fff,ms,1/m\tlambda=400.1 532.3 540.0 700.5,"
                    "1/m\tlambda=400.3 531.9 676.1 700.2,deg_C,deg_C,bool");
    std::getline(products, line);
    // format_utc_millis fills 23 characters (yyyy/mm/dd HH:MM:SS.fff), and the meter stamp ",1,"
    // brings the prefix to 26, where the c field starts.
    EXPECT_EQ(line.substr(0, 26), format_utc_millis(T0 + 1) + ",1,");
    const acs::ACS parser(acs_fixture("acs4.dev"));
    const auto cal = parser.calibrate_frame(fixture_raw(45000, 1), true);
    const std::string c_field = line.substr(26, line.find(',', 26) - 26);
    std::istringstream c_values(c_field.substr(1, c_field.size() - 2));
    for (const double expected : cal.c) {
        double value = 0;
        ASSERT_TRUE(c_values >> value) << c_field;
        EXPECT_NEAR(value, expected, 5e-9);
    }
    // These are three fields of six characters each: T_int, T_ext and the out-of-range flag
    // written as False.
    EXPECT_EQ(line.substr(line.size() - 18), ",23.73,32.29,False");
    std::getline(products, line);
    EXPECT_EQ(line.substr(0, 26), format_utc_millis(T0 + 2) + ",3,");
    EXPECT_EQ(line.substr(line.size() - 6), ",False");
}

TEST_F(ACSDriver, PublishesTheSelectedChannelsTheSpectraAndTheTemperatures) {
    auto acs = make(cfg());
    acs->data_received(fixture_packet(45000, 1), T0);
    const acs::ACS parser(acs_fixture("acs4.dev"));
    const auto cal = parser.calibrate_frame(fixture_raw(45000, 1), true);
    ASSERT_EQ(recorder.ts_data.size(), 1u);
    // The default selection c(532.3), a(531.9), a(676.1) is c[1], a[1] and a[2] of the calibrated
    // frame.
    EXPECT_EQ(recorder.ts_data[0], (std::vector<double>{cal.c[1], cal.a[1], cal.a[2]}));
    // reset is true on the first emission and after each change of selection, and false while the
    // selection stays the same.
    EXPECT_TRUE(recorder.ts_reset[0]);
    ASSERT_EQ(recorder.spectra.size(), 1u);
    EXPECT_EQ(recorder.spectra[0][0], cal.c);
    EXPECT_EQ(recorder.spectra[0][1], cal.a);
    EXPECT_EQ(recorder.aux[0], (List{"23.73", "32.29", "False"}));

    acs->data_received(fixture_packet(45000, 2), T0 + 1);
    EXPECT_FALSE(recorder.ts_reset[1]);
    acs->update_active_timeseries_variables("a(531.9)", false);
    acs->update_active_timeseries_variables("c(400.1)", true);
    acs->update_active_timeseries_variables("c(400.1)", true); // changes nothing
    // The selection follows the order of the variable names, not the order of the calls, and
    // adding a name already selected changes nothing.
    EXPECT_EQ(*acs->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"c(400.1)", "c(532.3)", "a(676.1)"}));
    acs->data_received(fixture_packet(45000, 3), T0 + 2);
    EXPECT_EQ(recorder.ts_data[2], (std::vector<double>{cal.c[0], cal.c[1], cal.a[2]}));
    EXPECT_TRUE(recorder.ts_reset[2]);

    // Iterates over a copy, because each call removes a name from the vector being read.
    for (const auto& name :
         std::vector<std::string>(*acs->widget_active_timeseries_variables_selected))
        acs->update_active_timeseries_variables(name, false);
    acs->data_received(fixture_packet(45000, 4), T0 + 3);
    EXPECT_TRUE(recorder.ts_data[3].empty());
}

TEST_F(ACSDriver, ABusyChannelLockSkipsOnlyTheTimeSeries) {
    auto acs = make(cfg());
    // the main window holds the lock (from another thread: a timed mutex is not recursive)
    std::promise<void> taken, done;
    // taken is set only once the lock is held, so data_received cannot run before it. done keeps
    // the lock held until both calls below have been made.
    std::thread window([&] {
        std::lock_guard held(acs->active_timeseries_variables_lock);
        taken.set_value();
        done.get_future().wait();
    });
    taken.get_future().wait();
    acs->data_received(fixture_packet(), T0);
    EXPECT_TRUE(recorder.ts_data.empty());
    EXPECT_EQ(recorder.spectra.size(), 1u);
    EXPECT_EQ(count_messages("Unable to acquire lock to update timeseries plot"), 1);
    // Changing the selection while the lock is held is refused as well, so the selection keeps its
    // three entries.
    acs->update_active_timeseries_variables("c(400.1)", true);
    done.set_value();
    window.join();
    EXPECT_EQ(count_messages("Unable to acquire lock to update active timeseries variables"), 1);
    EXPECT_EQ(acs->widget_active_timeseries_variables_selected->size(), 3u);
}

TEST_F(ACSDriver, APacketFromAnotherMeterIsCountedCorruptedButStillDelivered) {
    auto acs = make(cfg());
    acs::RawFrameContainer other = fixture_raw();
    other.serial_number = "0x53000999";
    acs->data_received(acs::encode_packet(other), T0);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(recorder.spectra.size(), 1u);
    EXPECT_EQ(count_messages("Serial number incorrect."), 1);
}

TEST_F(ACSDriver, APacketThatCannotBeCalibratedDelaysNoneBehindIt) {
    auto acs = make(cfg());
    // no thermistor reading in the second packet: the third, in the same read, still arrives now
    acs->data_received(fixture_packet(45000, 1) + fixture_packet(0, 2) + fixture_packet(45000, 3),
                       T0);
    // All three count as received. The second fails calibration, so it also counts as corrupted
    // and emits no spectrum, which leaves two spectra.
    EXPECT_EQ(recorder.received, 3);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(recorder.spectra.size(), 2u);
}

TEST_F(ACSDriver, WarnsOfTemperaturesOutsideTheCalibrationAtMostEveryTwoMinutes) {
    auto acs = make(cfg());
    const std::string warning = "Internal temperature outside calibration range.";
    // A warning fires only when more than 120 s have passed since the last one. At 120 exactly it
    // stays silent, 121 warns, 200 is only 79 after 121, and 241.5 is 120.5 after it.
    for (const double t : {0.0, 60.0, 120.0, 121.0, 200.0, 241.5})
        acs->data_received(fixture_packet(52000), T0 + t);
    EXPECT_EQ(count_messages(warning), 3); // at 0, 121 and 241.5
    EXPECT_EQ(recorder.aux.back(), (List{"5.62", "32.29", "True"}));
}
