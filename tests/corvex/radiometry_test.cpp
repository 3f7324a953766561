// Calibration, stray light, sensor depths and health grades against the numpy and scipy values
// of tests/fixtures/corvex/radiometry/make_radiometry_fixtures.py, on 2048 channels.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/optics.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvex {
namespace {

using namespace corvex::testing;

// The calibration package, raw recording and golden JSON of these tests live under this folder.
const std::filesystem::path RADIOMETRY = FIXTURES / "radiometry";
const std::filesystem::path ANC =
    std::filesystem::path(SELKORA_FIXTURES) / ".." / ".." / "resources" / "anc";

// The golden JSON is parsed on first use and kept in a function-local static that every test
// shares.
const selkora::Map& golden() {
    static const selkora::Map g = fixture_json("radiometry/radiometry_golden.json");
    return g;
}

std::vector<double> numbers(const selkora::Value& list) {
    std::vector<double> out;
    for (const auto& v : list.as_list())
        out.push_back(v.as_double());
    return out;
}

// The counts of the fixture script's counts(seed), shifted by `offset`.
std::vector<double> counts(std::int64_t seed, double offset = 0) {
    // Each count is (seed·7919 + k·37) mod 4000 + 200, so values lie in 200 to 4199 before the
    // offset. For example, seed 1 and k 0 give 3919 + 200 = 4119.
    std::vector<double> c;
    for (std::int64_t k = 0; k < 2048; ++k)
        c.push_back(static_cast<double>((seed * 7919 + k * 37) % 4000 + 200) + offset);
    return c;
}

// Builds instrument 7 with the given port and starboard head serials; no mast head serial is set.
CorvexParameters heads(int prt, int stb) {
    CorvexParameters p;
    p.sn = 7;
    p.prt_head_sn = prt;
    p.stb_head_sn = stb;
    return p;
}

// Warnings go into the vector when one is given and to meridane::log_warning otherwise. anc_folder
// is set so the stray-light and uncertainty steps find their tables.
Corvex calibrated_instrument(std::vector<std::string>* warnings = nullptr) {
    meridane::WarningHandler warn = meridane::log_warning;
    if (warnings)
        warn = [warnings](const std::string& m) { warnings->push_back(m); };
    Corvex corvex = Corvex::from_cal_properties(RADIOMETRY / "cal", true, warn);
    corvex.anc_folder = ANC;
    return corvex;
}

// A Lu table of 2048 channels holding the given spectra.
FrameTable lu_table(const std::vector<std::vector<double>>& spectra,
                    const std::vector<std::int64_t>& inttime_ms = {}) {
    FrameTable t;
    t.spectral_group = "LU";
    // Channels are plain indices 0 to 2047 while the values are raw counts; calibration replaces
    // them with wavelengths.
    for (std::int64_t c = 0; c < 2048; ++c)
        t.channels.push_back(c);
    t.integer_counts = true;
    for (const auto& spectrum : spectra) {
        const std::size_t r = t.append_row();
        // Each spectrum is expected to hold 2048 values, one per channel of the row.
        std::copy(spectrum.begin(), spectrum.end(), t.row(r).begin());
    }
    // The auxiliary columns carry fixed values for exactly two rows. A single spectrum with two
    // times must therefore be truncated afterwards, as the missing-definition case does.
    if (!inttime_ms.empty()) {
        // Inserting at positions 0 to 6 keeps these columns in this order ahead of any others.
        t.insert_column(0, "SAMPLE", ColumnType::Integer).ints = {2, 1};
        t.insert_column(1, "INTTIME_LU", ColumnType::Integer).ints = inttime_ms;
        t.insert_column(2, "TEMP_SPEC", ColumnType::Integer).ints = {2150, 2150};
        t.insert_column(3, "PRES", ColumnType::Integer).ints = {105000, 105000};
        t.insert_column(4, "OTHER_TILT_Y", ColumnType::Integer).ints = {4, 4};
        t.insert_column(5, "TAG", ColumnType::Integer).ints = {42, 42};
        t.insert_column(6, "SIDE", ColumnType::Integer).ints = {1, 1};
    }
    return t;
}

void expect_close(std::span<const double> actual, const std::vector<double>& expected,
                  const std::string& what, double relative = 1e-12) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], relative * std::max(1.0, std::fabs(expected[i])))
            << what << " at " << i;
}

// A matrix product checked against the largest value of the result: the inverse of a
// deconvolution amplifies rounding, so single small elements carry little of it.
void expect_close_to_scale(std::span<const double> actual, const std::vector<double>& expected,
                           const std::string& what, double relative) {
    // For example, with expected values spanning −5 to 40 and relative 1e-9, every element may
    // differ by 4e-8.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    double scale = 0;
    for (const double v : expected)
        scale = std::max(scale, std::fabs(v));
    for (std::size_t i = 0; i < expected.size(); ++i)
        ASSERT_NEAR(actual[i], expected[i], relative * scale) << what << " at " << i;
}

TEST(ReadCalibration, ChecksTheHeadsAndImmersesTheLuDefinitions) {
    std::vector<std::string> warnings;
    const Corvex corvex = calibrated_instrument(&warnings);
    EXPECT_TRUE(warnings.empty());
    // The package's Lu definitions are marked immersed and the irradiance one is not; the mast
    // sensor type is read as ED.
    ASSERT_TRUE(corvex.cal().find("MRDXCZ1001"));
    EXPECT_TRUE(corvex.cal().find("MRDXCZ1001")->immersed);
    EXPECT_TRUE(corvex.cal().find("MRDXLZ1002")->immersed);
    EXPECT_FALSE(corvex.cal().find("MRDDI40042")->immersed);
    EXPECT_EQ(corvex.crn_head_type(), "ED");

    // Without a mast sensor the irradiance calibration is only missed.
    CorvexParameters p = heads(1001, 1002);
    p.filename = RADIOMETRY / "cal";
    warnings.clear();
    Corvex no_mast(p, [&](const std::string& m) { warnings.push_back(m); });
    no_mast.read_calibration();
    EXPECT_EQ(warnings, std::vector<std::string>{"Missing or invalid ED/ES calibration."});

    // Starboard head 1003 has no calibration in the package, so reading fails with ValueError
    // instead of a warning.
    p.stb_head_sn = 1003;
    Corvex wrong_head(p, [](const std::string&) {});
    try {
        wrong_head.read_calibration();
        FAIL() << "a head without calibration was accepted";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing or invalid LU calibration.");
    }
}

TEST(Calibrate, AppliesTheCalibrationEquationsOfEachHead) {
    const auto& g = golden().at("calibrate").as_map();
    Corvex corvex = calibrated_instrument();
    FrameTables tables;
    // Two port frames with 64 and 256 ms integration times. The −2500 offset pushes the second
    // spectrum's counts to between −2300 and 1699, so part of them are negative.
    tables["prt"] = lu_table({counts(1021), counts(1022, -2500)}, {64, 256});
    FrameTable& crn = tables["crn"];
    // The mast table starts as group E? with four channels: three Ed counts from the golden file
    // and the PAR count in the fourth.
    crn.spectral_group = "E?";
    for (std::int64_t c = 0; c < 4; ++c)
        crn.channels.push_back(c);
    crn.append_row();
    const auto ed_raw = numbers(g.at("ed_raw"));
    std::copy(ed_raw.begin(), ed_raw.end(), crn.row(0).begin());
    crn.row(0)[3] = g.at("par_raw").as_double();
    crn.insert_column(0, "FRAME_COUNTER", ColumnType::Integer).ints = {0};

    // calibrate_heads consumes the tables and returns calibrated ones under the same keys.
    const FrameTables heads = corvex.calibrate_heads(std::move(tables));
    const FrameTable& prt = *heads.find("prt");
    const auto lu = g.at("lu").as_list();
    expect_close(prt.row(0), numbers(lu[0]), "LU row 0");
    expect_close(prt.row(1), numbers(lu[1]), "LU row 1");
    // Calibrated values are no longer integer counts, and the channels now run over the golden
    // wavelengths.
    EXPECT_FALSE(prt.integer_counts);
    EXPECT_EQ(prt.channels.front(), Channel{numbers(g.at("wavelength")).front()});
    EXPECT_EQ(prt.channels.back(), Channel{numbers(g.at("wavelength")).back()});
    EXPECT_EQ(prt.at("INTTIME_LU").doubles, numbers(g.at("inttime")));
    // Housekeeping columns become doubles: TEMP_SPEC 2150 reads 21.5 and PRES 105000 reads 10.0.
    // SAMPLE stays integer, and the other three columns are removed.
    EXPECT_DOUBLE_EQ(prt.at("TEMP_SPEC").doubles[0], 21.5);
    EXPECT_DOUBLE_EQ(prt.at("PRES").doubles[1], 10.0);
    EXPECT_EQ(prt.at("SAMPLE").ints, (std::vector<std::int64_t>{2, 1}));
    for (const char* removed : {"OTHER_TILT_Y", "TAG", "SIDE"})
        EXPECT_FALSE(prt.find(removed)) << removed;

    const FrameTable& ed = *heads.find("crn");
    // E? resolves to ED, and the fourth channel leaves the spectrum for its own PAR column, so
    // three channels remain.
    EXPECT_EQ(ed.spectral_group, "ED");
    ASSERT_EQ(ed.channels.size(), 3u);
    EXPECT_EQ(ed.channels[1], Channel{490.0});
    expect_close(ed.row(0), numbers(g.at("ed")), "ED");
    EXPECT_DOUBLE_EQ(ed.at("PAR").doubles[0], g.at("par").as_double());
}

TEST(Calibrate, SubtractsTheDarkDropsUnknownHeadsAndNamesAMissingCalibration) {
    std::vector<std::string> warnings;
    Corvex corvex = calibrated_instrument(&warnings);
    auto [tables, meta] = Corvex::read_selkora(RADIOMETRY / "selkora.raw");
    // A copy of the port light table is placed under a header without calibration, so it is
    // dropped with a warning. An empty table is used if the recording lacks that header.
    tables["MRDYLZ9999"] = tables.find("MRDYLZ1001") ? *tables.find("MRDYLZ1001") : FrameTable{};
    const FrameTables heads = corvex.calibrate_heads(std::move(tables));
    EXPECT_EQ(warnings,
              std::vector<std::string>{"No calibration for frame header 'MRDYLZ9999', dropping "
                                       "frame."});
    // Calibrated tables are keyed by head position, prt, stb and crn in that order, not by frame
    // header.
    EXPECT_EQ(keys(heads), (std::vector<std::string>{"prt", "stb", "crn"}));
    EXPECT_EQ(heads.find("prt")->rows(), 3u);
    EXPECT_EQ(heads.find("crn")->rows(), 4u);
    EXPECT_TRUE(heads.find("prt")->find("DATETIME"));

    // Light-minus-dark tables of a head in text frames need the text definition, which a
    // package of binary definitions lacks until light frames of the head have made it.
    Corvex fresh = calibrated_instrument();
    FrameTables lmd;
    // One spectrum with two integration times; truncate(1) then cuts the auxiliary columns down to
    // the single row.
    lmd["MRDYCZ1001"] = lu_table({counts(1)}, {64, 64});
    lmd["MRDYCZ1001"].truncate(1);
    try {
        fresh.calibrate_heads(std::move(lmd));
        FAIL() << "calibrated without a definition";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing calibration MRDYCZ1001");
    }
}

TEST(StrayLight, BothMethodsMatchNumpyAndEachKeepsItsOwnMatrices) {
    const auto& g = golden().at("ssl").as_map();
    Corvex corvex = calibrated_instrument();
    const auto spectrum = counts(g.at("seed").as_int());
    // Each call builds fresh tables, so one method's corrected values never feed the next, while
    // the same corvex object keeps its per-method matrices.
    const auto corrected = [&](const std::string& method) {
        FrameTables tables;
        tables["MRDYCZ1001"] = lu_table({spectrum, spectrum});
        tables["MRDYDZ1001"] = lu_table({spectrum});
        corvex.correct_ssl(tables, method);
        EXPECT_EQ(corvex.ssl_method, method);
        // Dark frames are never corrected.
        EXPECT_EQ(tables.find("MRDYDZ1001")->row(0)[7], spectrum[7]);
        return tables;
    };
    // "none" first: its lack of matrices is not taken for the next method's.
    EXPECT_EQ(corrected("none").find("MRDYCZ1001")->row(0)[5], spectrum[5]);
    const FrameTables fwhm = corrected("fwhm");
    // fwhm is compared within 1e-9 of the largest reference value, and zong06 within 1e-12.
    expect_close_to_scale(fwhm.find("MRDYCZ1001")->row(1), numbers(g.at("fwhm")), "fwhm", 1e-9);
    const FrameTables zong = corrected("zong06");
    expect_close_to_scale(zong.find("MRDYCZ1001")->row(1), numbers(g.at("zong06")), "zong06",
                          1e-12);

    // ssl_c returns matrices per head. fwhm gives the same matrix on a second call and differs
    // between heads, while zong06 uses one matrix for both heads.
    const auto fwhm_matrix = corvex.ssl_c("fwhm").at("prt");
    EXPECT_EQ(corvex.ssl_c("fwhm").at("prt"), fwhm_matrix);
    EXPECT_NE(corvex.ssl_c("zong06").at("prt"), fwhm_matrix);
    EXPECT_EQ(corvex.ssl_c("zong06").at("prt"), corvex.ssl_c("zong06").at("stb"));
    EXPECT_NE(corvex.ssl_c("fwhm").at("prt"), corvex.ssl_c("fwhm").at("stb"));
    try {
        corvex.ssl_c("gauss");
        FAIL() << "an unknown method was accepted";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Spectral stray light correction method not supported.");
    }
}

TEST(LineSpreadFunction, ShipsAsTwoThousandFortyEightRowsOfNumbers) {
    const std::string text = read_file(ANC / LINE_SPREAD_FUNCTION_FILE);
    std::size_t rows = 0;
    std::size_t start = 0;
    // The text is split on CRLF, and start advances past each one; after the loop, start equals
    // the text size only when the file ends right after its last CRLF.
    for (std::size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = text.substr(start, end - start);
        // Each line needs 2050 fields, two more than the 2048 columns of the matrix, with none
        // empty and no leading or trailing comma.
        ASSERT_EQ(std::count(line.begin(), line.end(), ',') + 1, 2050) << "line " << rows;
        ASSERT_EQ(line.find(",,"), std::string::npos) << "line " << rows;
        ASSERT_FALSE(line.starts_with(",") || line.ends_with(",")) << "line " << rows;
        ++rows;
    }
    EXPECT_EQ(rows, 2048u);
    EXPECT_EQ(start, text.size());
    const Eigen::MatrixXd lsf = read_line_spread_function(ANC / LINE_SPREAD_FUNCTION_FILE);
    EXPECT_EQ(lsf.rows(), 2048);
    EXPECT_EQ(lsf.cols(), 2048);
    // Each reference line peaks on its own pixel.
    for (Eigen::Index i : {0, 700, 2047}) {
        Eigen::Index peak = 0;
        lsf.row(i).maxCoeff(&peak);
        EXPECT_EQ(peak, i);
    }
}

TEST(LineSpreadFunction, ReadsColumnsAsLinesAndRefusesWhatIsNoTable) {
    const Eigen::MatrixXd lsf = parse_line_spread_function("1,2,0,400\r\n3,,1,401\r\n", "t.csv");
    ASSERT_EQ(lsf.rows(), 2);
    ASSERT_EQ(lsf.cols(), 2);
    EXPECT_EQ(lsf(0, 1), 3.0);
    EXPECT_EQ(lsf(1, 0), 2.0);
    EXPECT_TRUE(std::isnan(lsf(1, 1)));
    // Ragged lines, a non-number, too few fields and empty text all raise ValueError.
    for (const char* bad : {"1,2,3\n4,5\n", "1,x,3\n", "1,2\n", ""})
        EXPECT_THROW(parse_line_spread_function(bad, "t.csv"), selkora::ValueError) << bad;
    EXPECT_THROW(read_line_spread_function("/nonexistent/lsf.csv"), selkora::IoError);
}

TEST(SensorDepth, RotatesEachSensorOffsetByRollThenPitch) {
    const Corvex corvex(heads(1001, 1002));
    // At zero roll and pitch the port sensor's depth is the given depth minus 0.8541.
    EXPECT_DOUBLE_EQ(corvex.compute_sensors_depth("prt", 10, 0, 0), 10 - 0.8541);
    for (const auto& item : golden().at("depth").as_list()) {
        const auto& c = item.as_map();
        EXPECT_NEAR(corvex.compute_sensors_depth(c.at("head").as_text(), c.at("depth").as_double(),
                                                 c.at("roll").as_double(),
                                                 c.at("pitch").as_double()),
                    c.at("expected").as_double(), 1e-12)
            << c.at("head").as_text() << " roll " << c.at("roll").as_double() << " pitch "
            << c.at("pitch").as_double();
    }
    const std::vector<double> depth{10, 20}, roll{0, 0}, pitch{0, 0};
    // The vector form works element by element; the mast sensor is 1.2593 above the given depth at
    // zero roll and pitch.
    EXPECT_EQ(corvex.compute_sensors_depth("crn", depth, roll, pitch),
              (std::vector<double>{10 - 1.2593, 20 - 1.2593}));
    try {
        // A position other than the known heads raises ValueError naming it.
        corvex.compute_sensors_depth("mast", 1, 0, 0);
        FAIL() << "an unknown head was placed";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Corvex head position unknown: mast");
    }
}

TEST(Health, GradesTheIntegrityWord) {
    // Each case pairs a word holding one flag, or one flag with 0x1, with its grade from 0 to 3.
    // Some flags grade 3 only when combined with 0x1, while 0x80 alone grades 0 like the empty
    // word.
    const std::pair<std::uint64_t, int> cases[] = {
        {0x20000, 3}, {0x10, 3},     {0x40, 3}, {0x4 | 0x1, 3}, {0x100000, 2}, {0x2 | 0x1, 2},
        {0x80000, 2}, {0x200000, 1}, {0x20, 1}, {0x40000, 1},   {0x80, 0},     {0, 0},
    };
    for (const auto& [word, grade] : cases)
        EXPECT_EQ(Corvex::health(word), grade) << word;
    EXPECT_EQ(Corvex::health_text(0), "GOOD");
    EXPECT_EQ(Corvex::health_text(2), "QUESTIONABLE");
    EXPECT_EQ(Corvex::health_text(4), "CRITICAL");
    EXPECT_EQ(Corvex::health_text(5), "???");
    EXPECT_EQ(Corvex::health_text(-1), "???");
}

TEST(Uncertainty, IsNeverNegative) {
    // A radiance of −2 still gets a positive uncertainty: u at 400 nm is |r| = 2 times the
    // relative calibration uncertainty.
    const std::vector<double> wl{400, 500}, r{-2, 2};
    CalibrationUncertaintyOptions options;
    options.anc = ANC;
    const auto u = radiometric_calibration_uncertainties(wl, r, options);
    EXPECT_GT(u[0], 0);
    EXPECT_NEAR(u[0] / 2, relative_calibration_uncertainty(wl, options)[0], 1e-15);
}

} // namespace
} // namespace corvex
