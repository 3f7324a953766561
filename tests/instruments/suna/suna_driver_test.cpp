// The SUNA drivers: light, dark and unknown frames to signals and the products log, frames
// with too few fields, and the spectrum axis from the calibration file.
#include "instruments/suna.h"

#include "../temp_dir.h"
#include "codecs/suna/frame.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"
#include "instruments/driver_table.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <cmath>

using namespace selkora;

namespace {

// Whole seconds, taken once, so every test hands data_received the same time and can build the
// expected time column with format_utc_millis(T0).
const double T0 = std::floor(now_utc_seconds());

// Has no lock and no atomics: these tests call data_received on their own thread and read the
// results there.
struct Recorder {
    std::vector<std::vector<double>> ts_data;
    std::vector<SpectrumData> spectra;
    std::vector<List> aux;
    int corrupted = 0;

    explicit Recorder(InstrumentSignals& s) {
        QObject::connect(&s, &InstrumentSignals::packet_corrupted, [this] { ++corrupted; });
        QObject::connect(&s, &InstrumentSignals::new_ts_data,
                         [this](std::vector<double> d, double, bool) { ts_data.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::new_spectrum_data,
                         [this](SpectrumData d) { spectra.push_back(d); });
        QObject::connect(&s, &InstrumentSignals::new_aux_data,
                         [this](List d) { aux.push_back(d); });
    }
};

// A frame of the layout: every integer field its index, every real field its index + 0.25.
std::string frame(const suna::FrameLayout& layout, const std::string& header) {
    std::string text = header;
    // Field 0 is the header passed in, so values start at index 1; with field 1 integer and field
    // 2 real the text starts "SATSLF0345,1,2.25".
    for (std::size_t i = 1; i < layout.fields.size(); ++i)
        text +=
            "," + std::to_string(i) + (layout.fields[i].type == suna::FieldType::real ? ".25" : "");
    return text + "\r\n";
}

// Fixture: a scratch folder, signals wired to the local Recorder, and a ring buffer holding the
// last 200 formatted diagnostics of both SUNA loggers.
class SunaDriver : public ::testing::Test {
protected:
    TempDir dir;
    InstrumentSignals signal_set;
    Recorder recorder{signal_set};
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> messages =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);

    // Appends the shared sink to each driver logger so count_messages can see its warnings.
    SunaDriver() {
        for (const char* name : {"SunaV2", "SunaV1"})
            diag::get(name)->sinks().push_back(messages);
    }
    // Pops the last sink on the assumption that it is still the one the constructor appended.
    ~SunaDriver() override {
        for (const char* name : {"SunaV2", "SunaV1"})
            diag::get(name)->sinks().pop_back();
    }

    // Writes the calibration text into the scratch folder and returns its path; the default name
    // matches the serial number in cfg.
    std::string calibration(const std::string& text, const char* name = "SNA0345.cal") const {
        const auto path = dir.path() / name;
        std::ofstream(path) << text;
        return path.string();
    }

    // Products logging is on and raw logging off, with logs going to the scratch folder that
    // csv_lines reads.
    Map cfg(const std::string& module, const std::string& calibration_file) const {
        return Map{{"module", module},        {"model", "SUNA"},
                   {"serial_number", "0345"}, {"calibration_file", calibration_file},
                   {"log_path", dir.str()},   {"log_raw", false},
                   {"log_products", true}};
    }

    // Releases the base pointer only after taking the derived one, so the object ends up owned
    // once, by the typed pointer.
    template <typename Driver> std::unique_ptr<Driver> make(const Map& entry) {
        auto instrument = make_instrument("u1", entry, signal_set);
        auto* driver = dynamic_cast<Driver*>(instrument.get());
        EXPECT_NE(driver, nullptr);
        instrument.release();
        return std::unique_ptr<Driver>(driver);
    }

    // Each formatted line counts at most once, however often the text occurs in it.
    int count_messages(const std::string& text) const {
        int n = 0;
        for (const auto& line : messages->last_formatted())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Returns the lines of the first .csv found, or an empty list when there is none.
    std::vector<std::string> csv_lines() const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == ".csv") {
                std::vector<std::string> lines;
                std::istringstream in(read_all(entry.path()));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return lines;
            }
        return {};
    }
};

} // namespace

TEST_F(SunaDriver, LightFramesArePlottedDarkOnlyAsTheSecondTraceUnknownNotLogged) {
    auto suna = make<SunaV2>(cfg("sunav2", calibration("C0 190\nC1 0.8\n")));
    EXPECT_EQ(suna->default_serial_baudrate, 57600);
    // C0 190 and C1 0.8 give 190 + 0.8 × 1 for the first channel.
    EXPECT_EQ(suna->wavelength()[0], 190.8);
    EXPECT_EQ(suna->spectrum_plot_x_label->name, "Wavelength");
    EXPECT_EQ(*suna->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"Nitrate (µM)", "A(254) (Au)", "A(350) (Au)"}));
    suna->log_start();
    const auto& layout = suna->layout();
    // One chunk holding a light, a dark and an unknown frame type, in that order.
    suna->data_received(frame(layout, "SATSLF0345") + frame(layout, "SATSDF0345") +
                            frame(layout, "SATSXF0345"),
                        T0);
    // Only the light frame yields timeseries values: fields 3, 5 and 6, each real, hence index +
    // 0.25.
    EXPECT_EQ(recorder.ts_data, (std::vector<std::vector<double>>{{3.25, 5.25, 6.25}}));
    ASSERT_EQ(recorder.spectra.size(), 2u);
    // Spectrum slot 0 is filled by light frames, slot 1 by dark ones; channel 0 is field 11, so
    // channel 255 is field 266.
    EXPECT_EQ((*recorder.spectra[0][0])[0], 11.0);
    EXPECT_FALSE(recorder.spectra[0][1]);
    EXPECT_FALSE(recorder.spectra[1][0]);
    EXPECT_EQ((*recorder.spectra[1][1])[255], 266.0);
    // The auxiliary values are text formatted per field: fields 3, 5, 6 and 267, with 267.25 shown
    // as "267.2".
    EXPECT_EQ(recorder.aux, (std::vector<List>{{"3.25", "5.2500", "6.2500", "267.2"}}));
    // An unknown frame type is reported once but is not counted as corrupted.
    EXPECT_EQ(count_messages("Unknown data frame: SATSXF0345"), 1);
    EXPECT_EQ(recorder.corrupted, 0);
    suna->log_stop();

    const auto lines = csv_lines();
    ASSERT_EQ(lines.size(), 4u); // two header lines, the light and the dark frame
    EXPECT_TRUE(lines[0].starts_with("time,header,suna_date,suna_time,nitrate,"));
    EXPECT_TRUE(lines[0].ends_with(",channel_255,int_temp,spec_temp,lamp_temp,lamp_time,"
                                   "rel_humid,main_volt,lamp_volt,int_volt,main_current,fit_aux1,"
                                   "fit_aux2,fit_base1,fit_base2,fit_rmse,ctd_time,ctd_sal,"
                                   "ctd_temp,ctd_pres,checksum"));
    EXPECT_TRUE(lines[1].starts_with("yyyy/mm/dd HH:MM:SS.fff,MRD$$$####,yyyyjjj,HH.HHHHHH,uM,"
                                     "mgN/L,,,mg/L,counts,,,counts,"));
    // Time, header, then each field in its own format, e.g. integer field 1 as "1" and real field
    // 2 with six decimals.
    EXPECT_TRUE(lines[2].starts_with(format_utc_millis(T0) +
                                     ",SATSLF0345,1,2.250000,3.25,4.2500,5.2500,6.2500,7.25,8,9,"
                                     "10,11,12,"));
    EXPECT_TRUE(lines[2].ends_with(",267.2,268.2,269.2,270,271.2,272.2,273.2,274.2,275,276.25,"
                                   "277.25,278.2500,279.250000,280.250000,281,282.2500,283.2500,"
                                   "284.2500,285"))
        << lines[2];
    // The time column "yyyy/mm/dd HH:MM:SS.fff" is 23 characters plus a comma, so the header
    // starts at offset 24.
    EXPECT_EQ(lines[3].substr(24, 11), "SATSDF0345,");
}

TEST_F(SunaDriver, AnEmptyIntegerFieldIsWrittenNan) {
    auto suna = make<SunaV2>(cfg("sunav2", calibration("C1 1\n")));
    suna->log_start();
    std::string text = frame(suna->layout(), "SATSLF0345");
    // The first ",1," is field 1 right after the header; emptying it must give nan, not a
    // corrupted frame.
    text.replace(text.find(",1,"), 3, ",,");
    suna->data_received(text, T0);
    suna->log_stop();
    EXPECT_EQ(recorder.corrupted, 0);
    const auto lines = csv_lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[2].substr(24, 16), "SATSLF0345,nan,2");
}

TEST_F(SunaDriver, FramesWithTooFewOrBadFieldsAreCorrupted) {
    auto suna = make<SunaV2>(cfg("sunav2", calibration("C1 1\n")));
    const std::string full = frame(suna->layout(), "SATSLF0345");
    // Drops the last field, the checksum.
    const std::string short_frame = full.substr(0, full.rfind(',')) + "\r\n";
    std::string bad = full;
    // Field 20 is an integer field, so "2x" cannot be parsed.
    bad.replace(bad.find(",20,"), 4, ",2x,");
    suna->data_received(short_frame + bad + full.substr(0, full.size() - 2) + ",extra\r\n", T0);
    // The short frame and the bad frame count; the full frame with an extra field is accepted.
    EXPECT_EQ(recorder.corrupted, 2);
    EXPECT_EQ(count_messages("Incomplete frame: missing field checksum"), 1);
    EXPECT_EQ(recorder.ts_data.size(), 1u); // 287 fields: the extra one is ignored
}

TEST_F(SunaDriver, RegistrationFallsBackToChannelNumbers) {
    struct Case {
        std::string file;
        const char* warning;
        int warnings_so_far;
        const char* x_label;
    };
    // The message sink lives through the whole loop, so warnings_so_far is cumulative: the second
    // "Error registering" case expects 2.
    const Case cases[] = {
        {calibration("C0 300\n", "constant.cal"), "Invalid wavelength registration.", 1, "Channel"},
        {(dir.path() / "absent.cal").string(), "Error registering wavelengths.", 1, nullptr},
        {calibration("C2 two\n", "malformed.cal"), "Error registering wavelengths.", 2, nullptr}};
    for (const auto& c : cases) {
        auto suna = make<SunaV1>(cfg("sunav1", c.file));
        // Without a usable registration the axis is the channel index, 0 to 225, over the 226
        // SunaV1 channels.
        EXPECT_EQ(suna->wavelength().size(), 226u);
        EXPECT_EQ(suna->wavelength()[225], 225.0);
        EXPECT_EQ(count_messages(c.warning), c.warnings_so_far);
        EXPECT_EQ(suna->spectrum_plot_x_label.has_value(), c.x_label != nullptr);
        if (c.x_label) {
            EXPECT_EQ(suna->spectrum_plot_x_label->name, c.x_label);
            EXPECT_EQ(suna->spectrum_plot_x_label->units, "#");
        }
        // channel numbers: both absorbance series come from channel 225
        std::string text = frame(suna->layout(), "SATSLF0345");
        // The Recorder outlives each driver in the loop, so only this case's frame may be counted.
        recorder.ts_data.clear();
        suna->data_received(text, T0);
        ASSERT_EQ(recorder.ts_data.size(), 1u);
        // With no wavelengths, the 254 and 350 lookups both land on the last channel; channel 225
        // sits in field 14 + 225 = 239, and the nitrate value comes from field 2.
        EXPECT_EQ(recorder.ts_data[0], (std::vector<double>{2.25, 239, 239}));
    }
}

TEST_F(SunaDriver, SunaV1PlotsTheChannelsNearest254And350Nanometres) {
    // wavelength(x) = 189 + x nm for pixel x = 1 ... 226: channel k at 190 + k nm
    auto suna = make<SunaV1>(cfg("sunav1", calibration("/* SUNA V1 */\nC0 189\nC1 1\n")));
    EXPECT_EQ(suna->default_serial_baudrate, 38400);
    suna->data_received(frame(suna->layout(), "SATSLF0345"), T0);
    ASSERT_EQ(recorder.ts_data.size(), 1u);
    // Channel k is at 190 + k nm, so 254 nm is k = 64 and 350 nm is k = 160; spectrum channel k is
    // field 14 + k.
    EXPECT_EQ(recorder.ts_data[0], (std::vector<double>{2.25, 14 + 64, 14 + 160}));
    // SunaV1 auxiliary values are fields 2, 5 and 6 as they appear in the frame.
    EXPECT_EQ(recorder.aux[0], (List{"2.25", "5.25", "6.25"}));
}
