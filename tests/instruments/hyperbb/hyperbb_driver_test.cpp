/*
 * Checks the HyperBB driver as the driver table builds it from a configuration map that names the
 * plaque and temperature calibration files. Each test feeds text chunks to data_received and then
 * reads three things: the InstrumentSignals emissions copied by Recorder, the "HyperBB" diagnostic
 * log captured by a ring-buffer sink, and the raw and product log files written into a temporary
 * directory. Input frames are taken from rows of golden_frames.tsv. The fixture attaches the sink
 * in its constructor and removes it in its destructor, so each test sees only its own messages.
 */
#include "instruments/hyperbb.h"

#include "../temp_dir.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"
#include "instruments/driver_table.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <cmath>
#include <fstream>

using namespace selkora;

namespace {

// Floored to a whole second, so T0 and every T0 + n used below are whole seconds.
const double T0 = std::floor(now_utc_seconds());
const std::string FIXTURES = SELKORA_FIXTURES "/hyperbb/";

// The line of golden_frames.tsv row `row` (each ends in a carriage return).
std::string golden_line(std::size_t row) {
    // Each call reads the file from its start, keeping only line `row` (counted from 0).
    std::ifstream in(FIXTURES + "golden_frames.tsv");
    std::string line;
    for (std::size_t i = 0; i <= row; ++i)
        std::getline(in, line);
    // Returns the second tab-separated field, the text between the first and second tabs. For
    // "x\tFRAME\ty" that is "FRAME"; if there is no second tab, substr returns the rest of the
    // line.
    const std::size_t start = line.find('\t') + 1;
    return line.substr(start, line.find('\t', start) - start);
}

// Copies every emission of the instrument's signals so tests can count packets and inspect the
// data, aux lists and custom alarms afterwards.
struct Recorder {
    std::vector<std::vector<double>> ts_data;
    std::vector<SpectrumData> spectra;
    std::vector<List> aux;
    std::vector<std::pair<QString, QString>> alarms;
    int received = 0, corrupted = 0, logged = 0;

    explicit Recorder(InstrumentSignals& s) {
        QObject::connect(&s, &InstrumentSignals::packet_received, [this] { ++received; });
        QObject::connect(&s, &InstrumentSignals::packet_corrupted, [this] { ++corrupted; });
        QObject::connect(&s, &InstrumentSignals::packet_logged, [this] { ++logged; });
        QObject::connect(&s, &InstrumentSignals::new_ts_data,
                         [this](std::vector<double> d, double, bool) { ts_data.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::new_spectrum_data,
                         [this](SpectrumData d) { spectra.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::new_aux_data,
                         [this](List d) { aux.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::alarm_custom,
                         [this](QString t, QString i) { alarms.emplace_back(t, i); });
    }
};

class HyperBBDriver : public ::testing::Test {
protected:
    TempDir dir;
    InstrumentSignals signal_set;
    // Declared after signal_set, so it is constructed after the signals it connects to.
    Recorder recorder{signal_set};
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> messages =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);

    // Pairs with the pop_back in the destructor, which removes the last sink and so assumes
    // nothing appended another sink in between.
    HyperBBDriver() { diag::get("HyperBB")->sinks().push_back(messages); }
    ~HyperBBDriver() override { diag::get("HyperBB")->sinks().pop_back(); }

    // A complete, valid entry with raw and product logging into the temporary directory; tests
    // erase or override single keys from it.
    Map cfg() const {
        return Map{{"module", "hyperbb"},
                   {"manufacturer", "Sequoia"},
                   {"model", "HyperBB"},
                   {"serial_number", "8"},
                   {"plaque_file", FIXTURES + "plaque.mat"},
                   {"temperature_file", FIXTURES + "temperature.mat"},
                   {"log_path", dir.str()},
                   {"log_raw", true},
                   {"log_products", true}};
    }

    // make_instrument returns a base-class owner; the cast checks that the driver table picked
    // HyperBB, and ownership is moved into a HyperBB pointer.
    std::unique_ptr<HyperBB> make(const Map& entry) {
        auto instrument = make_instrument("u1", entry, signal_set);
        auto* hyperbb = dynamic_cast<HyperBB*>(instrument.get());
        EXPECT_NE(hyperbb, nullptr);
        instrument.release();
        return std::unique_ptr<HyperBB>(hyperbb);
    }

    // Counts formatted lines that contain the text, at most one per line.
    int count_messages(const std::string& text) const {
        int n = 0;
        for (const auto& line : messages->last_formatted())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Concatenates the lines of every file in the log directory with this extension; the tests
    // expect exactly one such file per extension.
    std::vector<std::string> lines_of(const std::string& extension) const {
        std::vector<std::string> lines;
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == extension) {
                std::ifstream in(entry.path());
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
            }
        return lines;
    }
};

// Returns the what() text of a thrown std::exception, or "no error" when the action returns
// normally.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "no error";
}

} // namespace

TEST_F(HyperBBDriver, SetsItselfUpFromBothCalibrationFiles) {
    auto hyperbb = make(cfg());
    EXPECT_EQ(hyperbb->parser().data_format(), hyperbb::HyperBBParser::ADVANCED_DATA_FORMAT);
    EXPECT_EQ(hyperbb->default_serial_baudrate, 19200);
    EXPECT_EQ(hyperbb->default_serial_timeout, 1.0);
    EXPECT_TRUE(hyperbb->spectrum_plot_enabled && hyperbb->widget_select_channel_enabled &&
                hyperbb->widget_aux_data_enabled);
    // 28 wavelengths: the x values, the reconstructed signal and the channel list have this
    // length.
    EXPECT_EQ(hyperbb->spectrum_plot_x_values.at(0).size(), 28u);
    EXPECT_EQ(hyperbb->widget_active_timeseries_variables_names.front(), "beta(430)");
    EXPECT_EQ(*hyperbb->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"beta(450)", "beta(500)", "beta(550)", "beta(600)",
                                        "beta(650)"}));
    EXPECT_EQ(hyperbb->signal_reconstructed.size(), 28u);
    // Before any frame arrives, every wavelength of the reconstructed spectrum is NaN.
    EXPECT_TRUE(std::isnan(hyperbb->signal_reconstructed[0]));
    EXPECT_EQ(hyperbb->name(), "HyperBB 8");
}

TEST_F(HyperBBDriver, RefusesEntriesItCannotUse) {
    // Each missing calibration file is reported with its own message.
    for (const char* key : {"plaque_file", "temperature_file"}) {
        Map entry = cfg();
        entry.erase(key);
        EXPECT_EQ(error_of([&] { make(entry); }),
                  key == std::string("plaque_file")
                      ? "Missing calibration plaque file (*.mat)"
                      : "Missing calibration temperature file (*.mat)");
    }
    Map entry = cfg();
    entry["data_format"] = "turbo";
    // An unknown data_format name is refused at construction.
    EXPECT_EQ(error_of([&] { make(entry); }), "Data format not recognized.");
    entry["data_format"] = "LIGHT";
    EXPECT_EQ(make(entry)->parser().data_format(), hyperbb::HyperBBParser::LIGHT_DATA_FORMAT);
}

// The third frame is cut after 20 characters across two calls, and an empty line sits between it
// and the last frame. This gives four packets: high and the first part of at_450 at T0, then the
// rest of at_450, the empty line and low at T0 + 1.
TEST_F(HyperBBDriver, LogsLinesAndProductsAndRebuildsTheSpectrumOneWavelengthAtATime) {
    auto hyperbb = make(cfg());
    hyperbb->log_start();
    const std::string high = golden_line(0); // 530 nm
    const std::string low = golden_line(1);  // 530 nm, channel 3 saturated
    const std::string at_450 = golden_line(5);
    hyperbb->data_received(high + "\n" + at_450.substr(0, 20), T0);
    hyperbb->data_received(at_450.substr(20) + "\n\n" + low + "\n", T0 + 1);
    hyperbb->log_stop();
    // The empty line is counted received and logged, but not corrupted, and it produces no
    // spectrum.
    EXPECT_EQ(recorder.received, 4); // the empty line too
    EXPECT_EQ(recorder.corrupted, 0);
    EXPECT_EQ(recorder.logged, 4);

    // One spectrum per non-empty frame. Wavelengths sit at 10 nm steps from 430, so index 10 is
    // 530 nm and index 2 is 450 nm.
    ASSERT_EQ(recorder.spectra.size(), 3u);
    const auto& first = *recorder.spectra[0][0];
    // Only the wavelength of the first frame has a value; the rest of the spectrum is still NaN.
    EXPECT_EQ(std::count_if(first.begin(), first.end(), [](double v) { return !std::isnan(v); }),
              1);
    EXPECT_NEAR(first[10], 0.005792732360916051, 1e-15);
    EXPECT_TRUE(std::isnan((*recorder.spectra[1][0])[2])); // zero reference at 450 nm
    // The low-gain frame at 530 nm gives a new value at index 10.
    EXPECT_NEAR((*recorder.spectra[2][0])[10], 0.046266807923769936, 1e-14);
    // 530 nm is not plotted by default: the selected entries of each row are all NaN
    ASSERT_EQ(recorder.ts_data.size(), 3u);
    // Each row has one entry per selected wavelength (450 to 650 nm, five in all).
    EXPECT_EQ(recorder.ts_data[0].size(), 5u);
    // aux[0] comes from the high frame, aux[1] from the 450 nm frame and aux[2] from the low
    // frame.
    EXPECT_EQ(recorder.aux[0], (List{std::int64_t{530}, "High", 22.37, 18.25, 3.5, false}));
    EXPECT_EQ(recorder.aux[1].at(5), Value(true));
    EXPECT_EQ(recorder.aux[2].at(1), Value("Low"));

    // Two lines come before the records, so raw[2] is the high frame. raw[3] is at_450, stamped T0
    // + 1 because it was completed in the second chunk. raw[4] is the empty line, and raw[5] is
    // low.
    const auto raw = lines_of(".raw");
    ASSERT_EQ(raw.size(), 6u);
    EXPECT_EQ(raw[2], format_utc_millis(T0) + "," + high);
    EXPECT_EQ(raw[4], format_utc_millis(T0 + 1) + ",");
    const auto products = lines_of(".csv");
    // A header line, a units line, and one row for each of the three frames; the empty line writes
    // no product row.
    ASSERT_EQ(products.size(), 5u);
    EXPECT_EQ(products[0].substr(0, 40), "time,ScanIdx,DataIdx,Date,Time,StepPos,w");
    EXPECT_EQ(products[0].substr(products[0].size() - 45),
              "SupplyVolt,Saturation,CalPlaqueDist,beta_u,bb");
    EXPECT_EQ(products[1], "yyyy/mm/dd HH:MM:SS.fff,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,,m-1 sr-1,m-1");
    EXPECT_EQ(products[2],
              format_utc_millis(T0) +
                  ",7.0,123.0,nan,nan,4400.0,530.0,250.0,2000.0,1100.0,1200.5,3.5,3000.5,2.25,"
                  "100.0,1.5,210.25,1.25,2500.25,4.5,3500.75,5.5,120.5,1.75,140.75,2.5,22.37,"
                  "18.25,3.5,12.1,0.0,0.0,7.91766e-04,5.79273e-03");
    // The 450 nm row ends in NaN for both products, which matches its NaN spectrum value.
    EXPECT_EQ(products[3].substr(products[3].size() - 8), ",nan,nan");

    // once ticked, 530 nm takes its place among the plotted wavelengths
    hyperbb->update_active_timeseries_variables("beta(530)", true);
    EXPECT_EQ(hyperbb->widget_active_timeseries_variables_selected->at(2), "beta(530)");
    hyperbb->data_received(high + "\n", T0 + 2);
    ASSERT_EQ(recorder.ts_data.back().size(), 6u);
    EXPECT_NEAR(recorder.ts_data.back()[2], 0.005792732360916051, 1e-15);
    // Only 530 nm has a value in this row; 450 nm, the first selected entry, is NaN.
    EXPECT_TRUE(std::isnan(recorder.ts_data.back()[0]));
}

// All four lines fail in the default advanced format: two legacy frames, a line holding only "\r"
// once cut, and an uncalibrated frame. Only the first failure raises the alarm and logs the two
// messages.
TEST_F(HyperBBDriver, WarnsOnceOfLinesOfAnotherFormatUntilTheNextSetup) {
    auto hyperbb = make(cfg());
    const std::string legacy = golden_line(8);
    const std::string uncalibrated = golden_line(17);
    hyperbb->data_received(legacy + "\n" + legacy + "\n\r\n" + uncalibrated + "\n", T0);
    EXPECT_EQ(recorder.received, 4);
    EXPECT_EQ(recorder.corrupted, 4);
    EXPECT_TRUE(recorder.spectra.empty());
    ASSERT_EQ(recorder.alarms.size(), 1u);
    EXPECT_EQ(recorder.alarms[0].first, "Unable to parse frame.");
    EXPECT_EQ(recorder.alarms[0].second,
              "If all frames are like this, check HyperBB data format in \"Setup\".");
    EXPECT_EQ(count_messages("Unable to parse frame."), 1);
    EXPECT_EQ(count_messages("Instrument or parser configuration incorrect."), 1);

    // setup resets the warned state, so the next failing line raises a second alarm and corrupted
    // reaches 5.
    hyperbb->setup(cfg());
    hyperbb->data_received(legacy + "\n", T0 + 1);
    EXPECT_EQ(recorder.alarms.size(), 2u);
    Map entry = cfg();
    entry["data_format"] = "legacy";
    // With the legacy format the same line parses: corrupted stays at 5 and one spectrum is
    // emitted.
    hyperbb->setup(entry);
    hyperbb->data_received(legacy + "\n", T0 + 2);
    EXPECT_EQ(recorder.corrupted, 5);
    EXPECT_EQ(recorder.spectra.size(), 1u);
}
