// The LISST driver: setup from the maker's files, blocks to signals and logs, and the polling
// of one "GX" per prompt with its re-request after a silent minute.
#include "instruments/lisst.h"

#include "../../codecs/lisst/lisst_fixture.h"
#include "../scripted_interface.h"
#include "../temp_dir.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"
#include "instruments/driver_table.h"

#include <gtest/gtest.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <cmath>
#include <thread>

using namespace selkora;

namespace {

// The current time rounded down to a whole second, used as the arrival time of blocks fed straight
// to data_received.
const double T0 = std::floor(now_utc_seconds());

// Exposes the protected interface_ so a test can hand the driver a ScriptedInterface before open.
class TestLISST : public LISST {
public:
    using LISST::LISST;
    void use_interface(std::unique_ptr<Interface> i) { interface_ = std::move(i); }
};

// Collects what the driver emits: time-series values with their other arguments dropped, spectra,
// auxiliary rows, and a count of packet_corrupted signals.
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

// Each test gets a fresh temp folder for logs, signals wired to the recorder, a fake clock, and a
// 200-line ring buffer of the LISST diagnostic messages.
class LISSTDriver : public ::testing::Test {
protected:
    TempDir dir;
    InstrumentSignals signal_set;
    Recorder recorder{signal_set};
    FakeClock clock;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> messages =
        std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(200);

    // The sink is appended on construction and the last sink is removed on destruction, so the
    // buffer holds only this test's messages.
    LISSTDriver() { diag::get("LISST")->sinks().push_back(messages); }
    ~LISSTDriver() override { diag::get("LISST")->sinks().pop_back(); }

    // Settings that point at the fixture's calibration files, with raw and product logs both
    // written to the temp folder.
    Map cfg() const {
        return Map{{"module", "lisst"},
                   {"model", "LISST100X"},
                   {"serial_number", "1234"},
                   {"device_file", lisst_fixture("InstrumentData.txt")},
                   {"ini_file", lisst_fixture("Lisst.ini")},
                   {"dcal_file", lisst_fixture("ringarea.asc")},
                   {"zsc_file", lisst_fixture("zsc.asc")},
                   {"log_path", dir.str()},
                   {"log_raw", true},
                   {"log_products", true}};
    }

    // The fake clock is set after setup, so the polling timing in the tests runs on it.
    std::unique_ptr<TestLISST> make(const Map& entry) {
        auto lisst = std::make_unique<TestLISST>("u1", entry, signal_set);
        lisst->setup(entry);
        lisst->set_clock(clock);
        return lisst;
    }

    // Counts the retained message lines that contain text.
    int count_messages(const std::string& text) const {
        int n = 0;
        for (const auto& line : messages->last_formatted())
            n += line.find(text) != std::string::npos;
        return n;
    }

    // Reads the first file in the log folder with the given extension, line by line; returns an
    // empty list when there is no such file.
    std::vector<std::string> lines_of(const std::string& extension) const {
        for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
            if (entry.path().extension() == extension) {
                std::vector<std::string> lines;
                std::istringstream in(read_all(entry.path()));
                for (std::string line; std::getline(in, line);)
                    lines.push_back(line);
                return lines;
            }
        return {};
    }
};

// One instrument answer as the driver sees it: the echoed "GX", the text of the golden block, then
// the prompt.
std::string prompt_block(std::size_t index) {
    return "GX\r\n" + block_text(golden("block")[index]) + lisst::PROMPT;
}

} // namespace

TEST_F(LISSTDriver, TheDriverTableBuildsItFromTheFiles) {
    auto instrument = make_instrument("u1", cfg(), signal_set);
    auto* lisst = dynamic_cast<LISST*>(instrument.get());
    ASSERT_NE(lisst, nullptr);
    EXPECT_EQ(lisst->default_serial_baudrate, 9600);
    EXPECT_EQ(lisst->default_serial_timeout, 10.0);
    // Each of the 32 ring angles is a time-series variable labelled beta with its angle.
    EXPECT_EQ(lisst->widget_active_timeseries_variables_names.size(), 32u);
    EXPECT_EQ(lisst->widget_active_timeseries_variables_names[0], "beta(0.08163)");
    // the angles nearest 0.08, 0.32, 1.28 and 5.12 degrees
    EXPECT_EQ(*lisst->widget_active_timeseries_variables_selected,
              (std::vector<std::string>{"beta(0.08163)", "beta(0.30697)", "beta(1.36227)",
                                        "beta(5.12295)"}));
    EXPECT_EQ(
        lisst->widget_aux_data_variable_names,
        (std::vector<std::string>{"Laser Power (mW)", "Laser Reference (mW)", "Temperature (C)"}));
    // Spectrum x values are log10 of the parser's angles, which matches the x-axis label.
    EXPECT_DOUBLE_EQ(lisst->spectrum_plot_x_values[0][0], std::log10(lisst->parser().angles[0]));
    EXPECT_EQ(lisst->spectrum_plot_axis_labels.at("x_label_name"), Value("log10(theta)"));
}

TEST_F(LISSTDriver, MissingFileKeysAreNamedInOrder) {
    const std::pair<const char*, const char*> cases[] = {
        {"ini_file", "Missing ini file (Lisst.ini)"},
        {"device_file", "Missing device file (InstrumentData.txt)"},
        {"dcal_file", "Missing dcal file (*_ringarea.asc)"},
        {"zsc_file", "Missing zsc file (*_zsc.asc)"}};
    // The zsc key is erased in every case and is checked last. Each case therefore shows its key
    // is reported before zsc: ini first, then device, then dcal. The zsc case erases that key
    // twice and gets the zsc message.
    for (const auto& [key, message] : cases) {
        Map entry = cfg();
        entry.erase(key);
        entry.erase("zsc_file"); // checked last
        try {
            make(entry);
            ADD_FAILURE() << key;
        } catch (const ValueError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
}

TEST_F(LISSTDriver, ABlockIsPlottedAndLoggedAsRingCountsWithHousekeeping) {
    auto lisst = make(cfg());
    lisst->log_start();
    // A block followed by a prompt is one complete answer, handled at once at time T0.
    lisst->data_received(prompt_block(0), T0);
    const auto& parser = lisst->parser();
    const auto block = golden("block")[0];
    const auto beta = golden("beta")[0];
    ASSERT_EQ(recorder.ts_data.size(), 1u);
    // Only the four selected angles reach the time series; the spectrum carries all 32 beta
    // values.
    ASSERT_EQ(recorder.ts_data[0].size(), 4u);
    EXPECT_NEAR(recorder.ts_data[0][0], beta[0], 1e-9 * std::abs(beta[0]));
    ASSERT_EQ(recorder.spectra.size(), 1u);
    EXPECT_NEAR((*recorder.spectra[0][0])[31], beta[31], 1e-9 * std::abs(beta[31]));
    // The auxiliary row holds laser power, laser reference and temperature, each with two
    // decimals.
    EXPECT_EQ(recorder.aux[0], (List{"3.10", "3.40", "-0.01"}));
    lisst->log_stop();

    const auto csv = lines_of(".csv");
    // The products file holds two header lines, names and then units, plus one record.
    ASSERT_EQ(csv.size(), 3u);
    EXPECT_EQ(csv[0], "time,beta,laser_power,battery,ext_instr,laser_reference,depth,temperature,"
                      "timestamp");
    // The units line gives each angle with %.2f, separated by spaces, after "counts" and a tab.
    std::string angles;
    for (const double angle : parser.angles) {
        char text[16];
        std::snprintf(text, sizeof text, "%.2f", angle);
        angles += (angles.empty() ? "" : " ") + std::string(text);
    }
    EXPECT_EQ(csv[1],
              "yyyy/mm/dd HH:MM:SS.fff,counts\tangle=" + angles + ",mW,V,V,mW,m,C,decimal day");
    // The record logs the raw ring counts, which are the first 32 values of the block, not beta.
    std::vector<std::int64_t> rings(block.begin(), block.begin() + 32);
    EXPECT_EQ(csv[2], format_utc_millis(T0) + "," + lisst::format_counts(rings) +
                          ",3.100000,11.40,0.00,3.400000,10.00,-0.01,15.563021");
    const auto raw_lines = lines_of(".raw");
    ASSERT_GE(raw_lines.size(), 3u);
    // After the two header lines, the third raw line starts the first record: the time, the prompt
    // and the echo up to its CR.
    EXPECT_EQ(raw_lines[2], format_utc_millis(T0) + ",L100x:>GX\r");
}

TEST_F(LISSTDriver, ABadBlockIsCountedCorruptedAndLoggedAsAWarning) {
    auto lisst = make(cfg());
    // A packet holding one value between braces, followed by a prompt, has the wrong value count.
    // It is counted as corrupted, warned about once and gives no spectrum.
    lisst->data_received(std::string("{\r\n1\r\n}\r\n") + lisst::PROMPT, T0);
    EXPECT_EQ(recorder.corrupted, 1);
    EXPECT_EQ(count_messages("Incorrect number of variables in packet"), 1);
    EXPECT_TRUE(recorder.spectra.empty());
}

TEST_F(LISSTDriver, PollsOncePerPromptAndAgainAfterASilentMinute) {
    auto lisst = make(cfg());
    const double t = clock.now();
    // Each step is a read returning bytes at a fake-clock time. GX goes out at t+0 after init, at
    // t+1 after the first prompt and at t+3 after the bad block. It goes out again at t+63.5, 60 s
    // after t+3 with no answer, and at t+124, 60.5 s later, because t+64 is too early. The last GX
    // at t+125 answers two prompts in one read.
    auto* line = new ScriptedInterface(
        clock, {{"OM 1\r\nL100x:>", t},                         // read by init, discarded
                {prompt_block(0), t + 1},                       // GX
                {"", t + 2},                                    //
                {std::string("{}") + lisst::PROMPT, t + 3},     // GX: a bad block is a prompt
                {"", t + 40},                                   //
                {"", t + 63.5},                                 // GX again: 60 s since t + 3
                {"", t + 64},                                   //
                {"", t + 124},                                  // and again
                {prompt_block(1) + prompt_block(1), t + 125}}); // two prompts in one read: GX
    // The driver takes ownership, so line stays valid only while lisst lives.
    lisst->use_interface(std::unique_ptr<Interface>(line));     // the driver owns it
    lisst->open({});
    // Waits up to 10 s for the driver to stop by itself; the assertion below needs it stopped
    // before the writes are read.
    for (int i = 0; i < 2000 && lisst->alive(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_FALSE(lisst->alive());
    std::vector<std::string> sent;
    std::vector<double> at;
    for (const auto& [time, bytes] : line->writes()) {
        sent.push_back(bytes);
        at.push_back(time - t);
    }
    // Five setup commands come before the polls.
    EXPECT_EQ(sent, (std::vector<std::string>{"OM 1\r\n", "BI 6\r\n", "SB 1\r\n", "SI 6\r\n",
                                              "MA 250\r\n", "GX\r\n", "GX\r\n", "GX\r\n", "GX\r\n",
                                              "GX\r\n", "GX\r\n"}));
    // Skips the five setup commands and gives each GX time relative to t.
    EXPECT_EQ(std::vector<double>(at.begin() + 5, at.end()),
              (std::vector<double>{0, 1, 3, 63.5, 124, 125}));
    // Two of the GX requests are re-requests after silence: the ones at t+63.5 and t+124.
    EXPECT_EQ(count_messages("No answer from the instrument, GX sent again."), 2);
}
