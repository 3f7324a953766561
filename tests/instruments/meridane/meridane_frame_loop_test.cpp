// The frame loop: every byte of the stream reaches the raw file, each frame is shown, logged and
// counted on its own, and the products files follow the raw file.
#include "codecs/meridane/mrdview_timestamp.h"
#include "meridane_test_support.h"

using namespace selkora;
using namespace std::string_literals;
using namespace meridane_frames;

namespace {

// T0 is 2024-03-15 09:30:05 UTC, so frames played at T0 + 1 give the 20240315_093006 seen in the
// file names.
const double T0 = 1710495005.0;
// The raw file begins with 25 header records of 128 bytes each, 3200 bytes in all.
constexpr std::size_t RAW_HEADER_BYTES = 25 * 128;

// The encoded stamp bytes are returned as a string, so expected raw contents can be built by
// concatenation.
std::string stamp(double t) {
    const auto bytes = meridane::encode_mrdview_timestamp(t);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A final piece of text with no trailing newline is not returned as a line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        out.push_back(text.substr(start, end - start));
    return out;
}

} // namespace

TEST_F(MeridaneTest, FrameLoopLogsEveryByteAndCountsEachFrameOnItsOwn) {
    const std::string good = hpl(256, {1500, 1600, 1700}, 21.5f);
    // These 3000 bytes contain no frame header, so they can only be logged as unrecognised bytes.
    const std::string stray(3000, '\x5a');
    struct Case {
        const char* what;
        std::deque<ScriptStep> script;
        // A stamp follows each frame and each run of unrecognised bytes, using the time of the
        // chunk that completed it.
        std::string raw; // after the header records
        int received, corrupted, shown;
    };
    // "4x0" is not a number, so this text frame cannot be parsed, unlike good_text.
    const std::string bad_text = ylz("2021091,1.5,4x0,600,12.5");
    const std::string good_text = ylz("2021091,1.5,400,600,12.5");
    // A frame split after 5 bytes is logged once, whole, with the T0 + 2 stamp of its second part.
    // The trailing "MRDH" is held back because it may begin a header, so it is not in the raw
    // file.
    const Case cases[] = {
        {"half a header waits for the rest",
         {{good.substr(0, 5), T0 + 1}, {good.substr(5), T0 + 2}},
         good + stamp(T0 + 2),
         1,
         0,
         1},
        {"stray bytes before a frame are logged with their stamp",
         {{"xyz" + good, T0 + 1}},
         "xyz" + stamp(T0 + 1) + good + stamp(T0 + 1),
         1,
         0,
         1},
        {"a bad checksum is shown, logged and counted",
         {{hpl(256, {1500, 1600, 1700}, 21.5f, "OK", true), T0 + 1}},
         hpl(256, {1500, 1600, 1700}, 21.5f, "OK", true) + stamp(T0 + 1),
         1,
         1,
         1},
        {"a bad terminator is counted and its bytes logged as unrecognised",
         {{hed(10, 1, 'B', true) + good, T0 + 1}},
         hed(10, 1, 'B', true) + stamp(T0 + 1) + good + stamp(T0 + 1),
         1,
         1,
         1},
        {"a malformed text frame does not hold back the next one",
         {{bad_text + good_text, T0 + 1}},
         bad_text + stamp(T0 + 1) + good_text + stamp(T0 + 1),
         2,
         1,
         1},
        {"bytes without a header are logged but the end that may begin one",
         {{stray + "MRDH", T0 + 1}},
         stray + stamp(T0 + 1),
         0,
         0,
         0},
    };
    for (const auto& c : cases) {
        // Each case gets its own folder, signals, recorder and driver, so files and counters never
        // carry over between cases.
        TempDir case_dir;
        InstrumentSignals case_signals;
        MeridaneRecorder seen(case_signals);
        Map entry = fixture_cfg();
        entry["log_path"] = case_dir.str();
        TestMeridane driver("u1", entry, case_signals);
        driver.setup(entry);
        driver.set_clock(clock);
        play(driver, c.script);
        std::vector<std::filesystem::path> raw;
        for (const auto& file : std::filesystem::directory_iterator(case_dir.path()))
            if (file.path().extension() == ".raw")
                raw.push_back(file.path());
        ASSERT_EQ(raw.size(), 1u) << c.what;
        const std::string bytes = read_all(raw.front());
        ASSERT_GE(bytes.size(), RAW_HEADER_BYTES) << c.what;
        // Everything after the header records must match the expected bytes and stamps exactly.
        EXPECT_EQ(bytes.substr(RAW_HEADER_BYTES), c.raw) << c.what;
        EXPECT_EQ(seen.received, c.received) << c.what;
        EXPECT_EQ(seen.corrupted, c.corrupted) << c.what;
        // Only frames that parsed are shown; the bad-checksum frame still counts here.
        EXPECT_EQ(static_cast<int>(seen.ts_data.size()), c.shown) << c.what;
    }
}

TEST_F(MeridaneTest, RawFileStartsWithItsHeaderRecords) {
    auto driver = make(fixture_cfg());
    play(*driver, {{hed(1234, -3, 'A'), T0 + 1}});
    const auto raw = files(".raw");
    ASSERT_EQ(raw.size(), 1u);
    const std::string bytes = read_all(raw.front());
    ASSERT_GE(bytes.size(), RAW_HEADER_BYTES);
    // The first record is the CRUISE-ID line padded with NUL bytes to 128.
    EXPECT_EQ(bytes.substr(0, 128), "MRDHDR  (CRUISE-ID)\r\n" + std::string(107, '\0'));
    // Record 12 is the comment record, which names the logger and its version.
    const std::string comment = bytes.substr(12 * 128, 128);
    EXPECT_TRUE(comment.starts_with("MRDHDR Logged with Selkora v")) << comment;
    EXPECT_NE(comment.find(" (COMMENT)\r\n"), std::string::npos);
    // The last record, number 24, is REF-DARK.
    EXPECT_EQ(bytes.substr(24 * 128, 21), "MRDHDR  (REF-DARK)\r\n\0"s);
    EXPECT_EQ(raw.front().filename().string(), "HyperOCR0042_20240315_093006.raw");
}

TEST_F(MeridaneTest, ProductsFilesFollowTheRawFile) {
    auto driver = make(fixture_cfg());
    const std::string first = hpl(256, {1500, 1600, 1700}, 21.5f);
    // The three frames come half a second apart, so their times are 06.000, 06.500 and 07.000.
    play(*driver, {{first, T0 + 1},
                   {hed(1234, -3, 'A'), T0 + 1.5},
                   {ylz("2021091,1.25,500,600,12.5"), T0 + 2}});
    EXPECT_EQ(files(".raw").front().filename().string(), "HyperOCR0042_20240315_093006.raw");
    const auto products = files(".csv");
    // Each header gets one products file, named by the raw file's stem plus the header.
    ASSERT_EQ(products.size(), 3u);
    EXPECT_EQ(products[0].filename().string(), "HyperOCR0042_20240315_093006_MRDHED0001.csv");
    EXPECT_EQ(products[1].filename().string(), "HyperOCR0042_20240315_093006_MRDHPL0001.csv");
    EXPECT_EQ(products[2].filename().string(), "HyperOCR0042_20240315_093006_MRDYLZ0123.csv");

    // The checksum byte sits just before CR LF. CHECK_SUM holds its unsigned value in decimal.
    const auto check = std::to_string(static_cast<unsigned char>(first[first.size() - 3]));
    EXPECT_EQ(lines(read_all(products[1])),
              (std::vector<std::string>{
                  "time,INTTIME_LU,LU_412.35,LU_443.10,LU_490.00,TEMP_SPEC,STATUS,CHECK_SUM",
                  "yyyy/mm/dd HH:MM:SS.fff,sec,uW/cm^2/nm/sr,uW/cm^2/nm/sr,uW/cm^2/nm/sr,C,,",
                  "2024/03/15 09:30:06.000,0.25600,0.5   ,0.7375,1.065 ,5.75000,OK," + check}));
    const auto hed_lines = lines(read_all(products[0]));
    ASSERT_EQ(hed_lines.size(), 3u);
    EXPECT_EQ(hed_lines[0], "time,PRES,TILT_X,MODE,CHECK_SUM");
    // The hed frame at T0 + 1.5 gives the .500 milliseconds, and pressure 1234 is written as
    // 12.34000.
    EXPECT_TRUE(hed_lines[2].starts_with("2024/03/15 09:30:06.500,12.34000,-3,None,"))
        << hed_lines[2];
    const auto ylz_lines = lines(read_all(products[2]));
    ASSERT_EQ(ylz_lines.size(), 3u);
    EXPECT_EQ(ylz_lines[0], "time,DATEFIELD,TIMEFIELD,LU_412.0,LU_443.0,PRES");
    EXPECT_EQ(ylz_lines[2], "2024/03/15 09:30:07.000,2021091,1.25000,4. ,9.8,18.75000");

    // shown: metadata rows by header, spectrum at the header's trace, selected channels
    ASSERT_EQ(recorder.meta.size(), 3u);
    const MetaData& hpl_row = recorder.meta[0];
    ASSERT_EQ(hpl_row.size(), 3u);
    // Rows are in header order, so the hpl frame leaves row 0 (hed) empty and sets row 1's counter
    // to 1.
    EXPECT_FALSE(hpl_row[0].first) << "MRDHED0001 row untouched";
    EXPECT_EQ(hpl_row[1].first->as_int(), 1);
    EXPECT_EQ(hpl_row[1].second->at(2).as_text(), "OK");
    EXPECT_EQ(recorder.meta[1][0].second->at(0).as_text(), "12.34") << "no core: two decimals";
    // Only the hpl and ylz frames have channels, so the hed frame gives no spectrum update.
    ASSERT_EQ(recorder.spectra.size(), 2u);
    EXPECT_EQ(recorder.spectra[0][0]->size(), 3u);
    EXPECT_FALSE(recorder.spectra[0][1]);
    // There is one timeseries update per frame, and only the first resets the plot. Column 0 is
    // the selected hpl 443.10 channel, and column 1 is ylz's selected channel, which is NaN in an
    // hpl frame.
    ASSERT_EQ(recorder.ts_data.size(), 3u);
    EXPECT_TRUE(recorder.ts_reset[0]);
    EXPECT_FALSE(recorder.ts_reset[1]);
    EXPECT_DOUBLE_EQ(recorder.ts_data[0][0], 0.7375);
    EXPECT_TRUE(std::isnan(recorder.ts_data[0][1])) << "the other header's channel";
}
