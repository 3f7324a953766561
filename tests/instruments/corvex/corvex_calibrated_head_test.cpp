// A Corvex head calibrated by a .cal definition: the plots show physical values, while the
// frame signal and the products row keep the frame's raw counts, so that a products file can
// be calibrated again.
#include "../temp_dir.h"
#include "instruments/corvex.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <mutex>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// A0, A1 and CINT go into every channel's OPTIC3 line; the expected calibrated values below are
// built from the same constants.
constexpr int CHANNELS = 2048;
constexpr double A0 = 100, A1 = 0.002, CINT = 0.128;
constexpr long long INTTIME = 64; // milliseconds: 0.064 s through "0 0.001"

// The head's definition as Brosnel writes text-frame calibrations: every field after a comma,
// INTTIME and TEMP_SPEC with polynomials, OPTIC3 channels.
std::string calibration_text() {
    // 21 fields, in the order the frame sends them: the products row has exactly 21 cells between
    // the time and the first count. A "\n0 0.001" tail puts the field's polynomial coefficients on
    // the next line.
    const char* aux[] = {"DATEFIELD NONE 'YYYYDDD' V AI 0 COUNT",
                         "TIMEFIELD NONE 'HH.hhhhhh' V AF 0 COUNT",
                         "SIDE NONE '' V AI 0 COUNT",
                         "SAMPLE NONE '' V AI 0 COUNT",
                         "INTTIME LU 'sec' V AI 1 POLYU\n0 0.001",
                         "DARK_AVE NONE '' V AI 0 COUNT",
                         "DARK_SDV NONE '' V AI 0 COUNT",
                         "SHIFTUP NONE '' V AI 0 COUNT",
                         "TEMP_SPEC NONE 'c' V AI 1 POLYU\n0 0.01",
                         "PRES NONE 'm' V AI 1 POLYU\n0 0.0001",
                         "PT_COUNT NONE '' V AI 0 COUNT",
                         "PT_DURAT NONE '' V AI 0 COUNT",
                         "PP_COUNT NONE '' V AI 0 COUNT",
                         "PP_DURAT NONE '' V AI 0 COUNT",
                         "SUNAZIMUTH NONE 'degree' V AI 1 POLYU\n0 0.01",
                         "HEADING NONE 'degree' V AI 1 POLYU\n0 0.01",
                         "TILT Y 'degree' V AI 1 POLYU\n0 0.01",
                         "TILT X 'degree' V AI 1 POLYU\n0 0.01",
                         "OTHER_TILT Y 'degree' V AI 1 POLYU\n0 0.01",
                         "OTHER_TILT X 'degree' V AI 1 POLYU\n0 0.01",
                         "TAG NONE '' V AS 0 COUNT"};
    // The instrument line names MRDYLZ1001, the header of the first frame sent below.
    std::string text = "VLF_INSTRUMENT MRDYLZ1001 '' 10 AS 0 NONE\n";
    // Each field is preceded by a comma delimiter field, so the frame's values are comma
    // separated.
    const auto field = [&](const std::string& line) {
        text += "FIELD NONE ',' 1 AS 0 DELIMITER\n" + line + "\n";
    };
    for (const char* line : aux)
        field(line);
    // Channel k sits at 350 + 0.5k nm, from 350.00 to 1373.50 for k = 2047, and each line ends
    // "100 0.002 1.3 0.128".
    for (int k = 0; k < CHANNELS; ++k) {
        char line[128];
        std::snprintf(line, sizeof line, "LU %.2f 'uW/cm^2/nm/sr' V AI 1 OPTIC3\n%g %g 1.3 %g",
                      350 + 0.5 * k, A0, A1, CINT);
        field(line);
    }
    // The checksum is the last field before the CRLF terminator, which matches the ",77\r\n"
    // ending of each frame.
    field("CHECK SUM '' V AI 0 COUNT");
    text += "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n";
    return text;
}

// A distinct count per channel (17000 for channel 0, 19047 for channel 2047) lets a misplaced
// channel show up.
long long count_of(int channel) {
    return 17000 + channel;
}

// The values follow the field order above: INTTIME is the 5th value (64), TEMP_SPEC the 9th
// (2150), HEADING the 16th (9000) and TAG the 21st ("T"), then the 2048 counts and checksum 77.
std::string frame(const std::string& header) {
    std::string text = header + ",2026349,10.652811,0,1," + std::to_string(INTTIME) +
                       ",300,4,0,2150,1200,0,0,0,0,0,9000,-150,220,0,0,T";
    for (int k = 0; k < CHANNELS; ++k)
        text += "," + std::to_string(count_of(k));
    return text + ",77\r\n";
}

// Empty cells are kept, and the last cell runs to the end, because substr with npos - start takes
// the rest of the line.
std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        cells.push_back(line.substr(start, comma - start));
        if (comma == std::string::npos)
            return cells;
        start = comma + 1;
    }
}

TEST(CorvexCalibratedHead, LogsRawCountsAndShowsCalibratedValues) {
    TempDir dir;
    const fs::path cal = dir.path() / "head.cal";
    std::ofstream(cal) << calibration_text();
    const fs::path logs = dir.path() / "logs";
    const Map entry{
        {"module", "corvex"},    {"manufacturer", "Corvex"},  {"model", "CVX"},
        {"serial_number", "12"}, {"log_path", logs.string()}, {"log_products", true},
        {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},        {"px_reg_path_prt", cal.string()},
        {"px_reg_path_sbd", ""}};
    CorvexSignals signal;
    std::mutex mutex;
    std::vector<double> spectrum, series;
    std::vector<Map> frames;
    // Keeps the last non-null trace of the spectrum signal.
    QObject::connect(&signal, &CorvexSignals::new_spectrum_data, [&](const SpectrumData& data) {
        std::lock_guard lock(mutex);
        for (const auto& trace : data)
            if (trace)
                spectrum = *trace;
    });
    // Keeps only the first time series, which is the light frame's.
    QObject::connect(&signal, &CorvexSignals::new_ts_data,
                     [&](const std::vector<double>& data, double, bool) {
                         if (series.empty())
                             series = data; // the light frame's
                     });
    QObject::connect(&signal, &CorvexSignals::new_frame,
                     [&](const Map& f) { frames.push_back(f); });
    // px_reg_path_prt points at the written .cal file; the starboard path is empty.
    Corvex driver("u-corvex", entry, signal);
    driver.setup(entry);
    // Turns on the TEMP_SPEC time series, so new_ts_data carries exactly that one value.
    driver.update_active_timeseries_variables("MRDYLZ1001_TEMP_SPEC", true);
    driver.log_start();
    // Both frames arrive in one read, the light header first, so the slots must split them at the
    // terminator.
    driver.data_received(frame("MRDYLZ1001") + frame("MRDYDZ1001"), 1.7656e9);
    driver.log_stop();

    // The calibrated integration time: 64 through "0 0.001" is 0.064 s.
    const double aint = INTTIME * 0.001;
    ASSERT_EQ(spectrum.size(), static_cast<std::size_t>(CHANNELS));
    for (int k : {0, 1, 1000, CHANNELS - 1})
        EXPECT_DOUBLE_EQ(spectrum[k], A1 * (count_of(k) - A0) * CINT / aint) << k;
    ASSERT_EQ(series.size(), 1u);
    EXPECT_DOUBLE_EQ(series[0], 21.5); // TEMP_SPEC 2150 through "0 0.01"
    ASSERT_EQ(frames.size(), 2u);
    // The frame signal keeps the raw first count as a double (17000.0) and TEMP_SPEC as the
    // integer 2150, not the 21.5 plotted above.
    EXPECT_EQ(frames[0].at("LU").as_list().at(0), Value(17000.0));
    EXPECT_EQ(frames[0].at("TEMP_SPEC"), Value(2150));

    // Each header gets exactly one products file; the first two lines (names, units) are skipped
    // to reach the data row.
    for (const std::string header : {"MRDYLZ1001", "MRDYDZ1001"}) {
        std::vector<fs::path> files;
        for (const auto& file : fs::directory_iterator(logs))
            if (file.path().filename().string().find(header + ".csv") != std::string::npos)
                files.push_back(file.path());
        ASSERT_EQ(files.size(), 1u) << header;
        std::istringstream in(read_all(files[0]));
        std::string names, units, row;
        std::getline(in, names);
        std::getline(in, units);
        ASSERT_TRUE(std::getline(in, row)) << header;
        const std::vector<std::string> cells = split(row);
        // time, 21 fields before the spectrum, 2048 counts, the checksum
        ASSERT_EQ(cells.size(), 1u + 21 + CHANNELS + 1) << header;
        // Cell 0 is the time, so the 9th field, TEMP_SPEC, is cell 9 and holds the raw 2150.
        EXPECT_EQ(std::stod(cells[9]), 2150) << header; // TEMP_SPEC, raw
        for (int k = 0; k < CHANNELS; ++k)
            ASSERT_DOUBLE_EQ(std::stod(cells[22 + k]), static_cast<double>(count_of(k)))
                << header << " channel " << k;
        EXPECT_EQ(cells.back(), "77");
    }
}

} // namespace
