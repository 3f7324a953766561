/*
 * Exercises the optics routines on small hand-built inputs whose results can be worked out by
 * hand: seawater refraction and immersion, gap-aware interpolation of vectors and row matrices,
 * calibration uncertainty from the ancillary tables, simple and zong06 stray-light matrices,
 * line-spread interpolation along the diagonal, in-band width, and Gaussian spectral weighting.
 * NaN marks a missing sample in inputs and a masked value in outputs throughout. The OpticsGolden
 * fixture instead reads flattened reference arrays from optics_golden.json. It rebuilds matrices
 * from their row counts and compares element by element, reading JSON null as NaN.
 */
#include "corvex/optics.h"

#include "common/errors.h"
#include "common/json.h"
#include "common/linear_algebra.h"

#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>

namespace corvex {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// The ancillary resources folder sits two levels above the fixtures folder; the calibration
// uncertainty tables are read from here.
const std::filesystem::path ANC =
    std::filesystem::path(SELKORA_FIXTURES) / ".." / ".." / "resources" / "anc";

TEST(SeawaterOptics, ReferenceValues) {
    // A tolerance of 5e-7 is half a unit in the sixth decimal, so only the six printed digits of
    // each reference are checked.
    EXPECT_NEAR(compute_index_refraction_seawater(550, 20, 35), 1.340789, 5e-7);
    const double wl = 400;
    // A one-element span lets the vector form of the immersion coefficient be called for a single
    // wavelength.
    EXPECT_NEAR(compute_immersion_coefficient(std::span(&wl, 1), 20, 30)[0], 1.757068, 5e-7);
}

TEST(GapInterpolation, PchipAcrossAShortGapAndMaskedAcrossALongOne) {
    const std::vector<double> x{0, 1, 2, 3, 4};
    // The finite samples lie on y = x + 1, so the one missing sample at x = 2 should come back as
    // 3.
    const std::vector<double> y{1, 2, NaN, 4, 5};
    const std::vector<double> q{2};
    EXPECT_TRUE(std::isfinite(interp(x, y, q)[0]));
    EXPECT_NEAR(interp(x, y, q)[0], 3.0, 1e-12);
    // A max_nan of 1.0 masks the query inside the gap, whereas NaN as the limit leaves it
    // interpolated, as the default arguments do.
    EXPECT_TRUE(std::isnan(interp(x, y, q, "pchip", 1.0)[0]));
    EXPECT_TRUE(std::isfinite(interp(x, y, q, "pchip", NaN)[0]));
    const std::vector<double> three{1, NaN, NaN, 4, 5};
    // Once the row holds a run of two missing samples, the default arguments give NaN even at 3.5,
    // which lies between the finite samples at 3 and 4.
    EXPECT_TRUE(std::isnan(interp(x, three, std::vector<double>{3.5})[0]));
    // Outside the finite samples: not-a-number.
    EXPECT_TRUE(std::isnan(interp(x, y, std::vector<double>{4.5})[0]));
}

// Each row of the RowMatrix is interpolated on its own against the shared x, so a gap in one row
// leaves the same queries in another row untouched.
TEST(GapInterpolation, RowsAreIndependent) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5};
    RowMatrix y(3, 6);
    // Row 0 is complete, row 1 misses x = 2, and row 2 has a single finite sample at x = 4.
    y << 0, 1, 2, 3, 4, 5,  //
        0, 1, NaN, 3, 4, 5, //
        NaN, NaN, NaN, NaN, 7, NaN;
    const std::vector<double> q{0.5, 2.5, 4.5};
    // With cubic and no gap limit, the complete row 0 stays exact on its line, giving 2.5 at x =
    // 2.5. Row 1, with its single missing sample, comes out NaN at every query.
    const RowMatrix cubic = interp(x, y, q, "cubic", NaN);
    EXPECT_NEAR(cubic(0, 1), 2.5, 1e-12);
    EXPECT_TRUE(cubic.row(1).array().isNaN().all());
    // pchip, the default, recovers the line in both row 0 and row 1: 4.5 at x = 4.5 and 2.5 at x =
    // 2.5.
    const RowMatrix p = interp(x, y, q);
    EXPECT_NEAR(p(0, 2), 4.5, 1e-12);
    EXPECT_NEAR(p(1, 1), 2.5, 1e-12);
    // One finite sample: the row is not-a-number instead of failing.
    EXPECT_TRUE(p.row(2).array().isNaN().all());
    const RowMatrix linear = interp(x, y, q, "linear");
    EXPECT_NEAR(linear(0, 0), 0.5, 1e-12);
    // A method name outside those used above, spline here, raises NotImplementedError.
    EXPECT_THROW(interp(x, y, q, "spline"), selkora::NotImplementedError);
}

// When the sixth argument is true, a row's non-finite leading and trailing samples bound where
// queries are answered. Row 0 is NaN at x = 0 and x = 5, so its queries at 0.5 and 4.5 are NaN.
// Row 1, finite from x = 2 to 5, gives 7.5 at x = 4.5, linearly between 7 and 8.
TEST(GapInterpolation, NonFiniteBoundariesCutAtColumns) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5};
    RowMatrix y(2, 6);
    y << NaN, 1, 2, 3, 4, NaN, //
        NaN, NaN, 5, 6, 7, 8;
    const std::vector<double> q{0.5, 4.5};
    const RowMatrix cut = interp(x, y, q, "linear", NaN, true);
    EXPECT_TRUE(std::isnan(cut(0, 0)));
    EXPECT_TRUE(std::isnan(cut(0, 1)));
    EXPECT_NEAR(cut(1, 1), 7.5, 1e-12);
}

// Expected values scale the root sum of squares of two table-derived terms and two fixed terms by
// the radiance 10. The first term is the table value halved. At 750 nm the first term is
// interpolated between the 700 and 800 nm entries.
TEST(CalibrationUncertainty, CombinesTheTablesWithTheFixedTerms) {
    const std::vector<double> wl{240, 500, 750, 3000};
    const std::vector<double> r{10, 10, 10, 10};
    CalibrationUncertaintyOptions options;
    options.anc = ANC;
    const auto u = radiometric_calibration_uncertainties(wl, r, options);
    // expected(i, p) is 10 times the square root of i², p², 0.014² and 0.0023².
    const auto expected = [](double i, double p) {
        return 10 * std::sqrt(i * i + p * p + 0.014 * 0.014 + 0.0023 * 0.0023);
    };
    EXPECT_NEAR(u[0], expected(0.0200 / 2, (0.0200 + 0.0150 / 2) / 2), 1e-12);
    EXPECT_NEAR(u[1], expected(0.0090 / 2, (0.0080 + 0.0050 / 2) / 2), 1e-12);
    // 750 nm has no target value: the neighbours 700 and 800 nm are interpolated.
    EXPECT_NEAR(u[2], expected(0.0085 / 2 - 0.0005 / 2 * 0.5, (0.0080 + 0.0050 / 2) / 2), 1e-12);
    EXPECT_NEAR(u[3], expected(0.0400 / 2, (0.0130 + 0.0100 / 2) / 2), 1e-12);
    // For irradiance the second term drops to 0, so at 500 nm only 0.0045 and the fixed terms
    // remain.
    options.type = "irradiance";
    EXPECT_NEAR(radiometric_calibration_uncertainties(wl, r, options)[1], expected(0.0045, 0),
                1e-12);
    // A folder without the uncertainty tables makes the call raise IoError rather than return
    // values.
    options.anc = "/nonexistent";
    EXPECT_THROW(radiometric_calibration_uncertainties(wl, r, options), selkora::IoError);
}

// Builds 25 channels 0.8 nm apart with sigma 0.805 and hib 10. The inverse of the correction
// matrix keeps identity rows 0 to 10 and 14 to 24 and changes only the middle rows 11 to 13.
TEST(StrayLight, SimpleMatrixChangesOnlyRowsAwayFromTheEnds) {
    std::vector<double> wl(25);
    for (std::size_t i = 0; i < wl.size(); ++i)
        wl[i] = 400 + 0.8 * static_cast<double>(i);
    const Eigen::MatrixXd c = simple_ssl_c(wl, 0.805, 10);
    const Eigen::MatrixXd m = selkora::inverse(c);
    for (Eigen::Index i = 0; i < 25; ++i) {
        const bool changed = !m.row(i).isApprox(Eigen::MatrixXd::Identity(25, 25).row(i));
        EXPECT_EQ(changed, i >= 11 && i <= 13) << i;
    }
    // The weights of row 12 sum to 1, so a flat spectrum keeps its level in that row.
    EXPECT_NEAR(m.row(12).sum(), 1.0, 1e-12);
}

TEST(StrayLight, ZongDistributionZeroesTheInBand) {
    // The line-spread matrix has 30 channels, 1 on the diagonal and 0.001 everywhere else.
    Eigen::MatrixXd lsf = Eigen::MatrixXd::Constant(30, 30, 0.001);
    lsf.diagonal().setConstant(1.0);
    const Eigen::MatrixXd d = zong06_stray_light_distribution(lsf, 10);
    // The band of row i covers columns i−5 to i+4, clipped at the edges. Row 0 has columns 0 to 4
    // zeroed and column 5 kept, and row 20 has 15 to 24 zeroed while 14 and 25 are kept.
    EXPECT_TRUE(d.row(0).head(5).isZero());
    EXPECT_NE(d(0, 5), 0.0);
    EXPECT_TRUE(d.row(20).segment(15, 10).isZero());
    EXPECT_NE(d(20, 14), 0.0);
    EXPECT_NE(d(20, 25), 0.0);
    // Outside the band, each entry is the line-spread value divided by the row's in-band sum. Row
    // 20's band holds the diagonal 1 and nine entries of 0.001, so the sum is 1.009 and the entry
    // is 0.001 / 1.009.
    EXPECT_NEAR(d(20, 0), 0.001 / (1.0 + 9 * 0.001), 1e-15);
    const Eigen::MatrixXd c = zong06_ssl_c(lsf, 10);
    // zong06_ssl_c is the inverse of identity plus the distribution, so their product must be
    // identity within 1e-12.
    EXPECT_TRUE((c * (Eigen::MatrixXd::Identity(30, 30) + d)).isIdentity(1e-12));
    // Without a band, a line of -1 on the diagonal makes identity + d singular.
    Eigen::MatrixXd singular = Eigen::MatrixXd::Zero(2, 2);
    singular(0, 0) = -1;
    // The singular system is reported as LinAlgError.
    EXPECT_THROW(zong06_ssl_c(singular, 0), selkora::LinAlgError);
}

// Reference values from scipy's interpolants and numpy's inverse (make_optics_golden.py).
class OpticsGolden : public ::testing::Test {
protected:
    // Each test of the fixture parses the golden JSON when its fixture object is built.
    const selkora::Map g = testing::fixture_json("optics_golden.json");

    // JSON has no NaN, so a null entry is read back as NaN.
    static std::vector<double> numbers(const selkora::Value& list) {
        std::vector<double> values;
        for (const auto& v : list.as_list())
            values.push_back(v.is_null() ? NaN : v.as_double());
        return values;
    }
    // Compares in storage order, which for the row-major RowMatrix is row after row, matching the
    // flattened reference. A NaN reference demands NaN. Any other reference allows 1e-10 relative
    // for magnitudes above 1 and 1e-10 absolute below.
    static void expect_equal(const RowMatrix& ours, const selkora::Value& expected,
                             const std::string& what) {
        const std::vector<double> theirs = numbers(expected);
        ASSERT_EQ(static_cast<std::size_t>(ours.size()), theirs.size()) << what;
        for (std::size_t k = 0; k < theirs.size(); ++k) {
            const double value = ours.data()[k];
            if (std::isnan(theirs[k]))
                EXPECT_TRUE(std::isnan(value)) << what << " at " << k << ": " << value;
            else
                EXPECT_NEAR(value, theirs[k], 1e-10 * std::max(1.0, std::abs(theirs[k])))
                    << what << " at " << k;
        }
    }
    // Rebuilds a row-major matrix from a flat list; the column count is the list length divided by
    // rows, e.g. 12 values and 3 rows give a 3 × 4 matrix.
    RowMatrix matrix(const std::string& key, Eigen::Index rows) const {
        const std::vector<double> values = numbers(g.at(key));
        return Eigen::Map<const RowMatrix>(values.data(), rows,
                                           static_cast<Eigen::Index>(values.size()) / rows);
    }
};

TEST_F(OpticsGolden, GapInterpolationMatchesTheReferenceForEveryMethod) {
    const std::vector<double> x = numbers(g.at("x"));
    const std::vector<double> xq = numbers(g.at("xq"));
    // The flat y list carries no shape, so its row count is stored beside it in the JSON.
    const RowMatrix y = matrix("y", static_cast<Eigen::Index>(g.at("rows").as_int()));
    for (const auto& item : g.at("interp").as_list()) {
        const auto& c = item.as_map();
        // A null max_nan is passed as nullopt; any other value is passed as the number.
        const std::optional<double> max_nan =
            c.at("max_nan").is_null() ? std::nullopt : std::optional(c.at("max_nan").as_double());
        // The method name and max_nan text label each case, so a mismatch names the case that
        // failed.
        expect_equal(interp(x, y, xq, c.at("method").as_text(), max_nan, c.at("cut").as_bool()),
                     c.at("expected"),
                     c.at("method").as_text() + " max_nan " + c.at("max_nan").to_text());
    }
}

TEST_F(OpticsGolden, StrayLightMatricesMatchTheReference) {
    const std::vector<double> wl = numbers(g.at("wl"));
    for (const auto& item : g.at("simple").as_list()) {
        const auto& c = item.as_map();
        expect_equal(
            simple_ssl_c(wl, c.at("sigma").as_double(), static_cast<int>(c.at("hib").as_int())),
            c.at("expected"), "simple, hib " + c.at("hib").to_text());
    }
    // The reference line-spread list is split into as many rows as there are wavelengths.
    const Eigen::MatrixXd lsf = matrix("lsf", static_cast<Eigen::Index>(wl.size()));
    for (const auto& item : g.at("zong").as_list()) {
        const auto& c = item.as_map();
        expect_equal(zong06_ssl_c(lsf, static_cast<int>(c.at("ib").as_int())), c.at("expected"),
                     "zong, ib " + c.at("ib").to_text());
    }
}

// Two measured lines in a 10-channel frame peak at columns 2 and 6, each with a shoulder one
// channel to the right.
TEST(LineSpread, MeasuredLinesAreSpreadAlongTheDiagonal) {
    Eigen::MatrixXd lines = Eigen::MatrixXd::Zero(2, 10);
    lines(0, 2) = 1.0;
    lines(0, 3) = 0.5;
    lines(1, 6) = 1.0;
    lines(1, 7) = 0.25;
    const Eigen::MatrixXd lsf = lsf_diagonal_interp(lines);
    // Rows outside the span of the measured peaks, 0 and 9 here, are all NaN.
    EXPECT_TRUE(lsf.row(0).array().isNaN().all());
    EXPECT_TRUE(lsf.row(9).array().isNaN().all());
    EXPECT_EQ(lsf(2, 2), 1.0);
    EXPECT_EQ(lsf(6, 7), 0.25);
    // Half-way (row 4): the peak is carried to the diagonal, the shoulder blended.
    EXPECT_NEAR(lsf(4, 4), 1.0, 1e-12);
    // Row 4 lies halfway between peaks 2 and 6. Both lines are moved to centre on column 4, where
    // peaks 1 and 1 give 1 and the shoulders 0.5 and 0.25 average to 0.375.
    EXPECT_NEAR(lsf(4, 5), 0.375, 1e-12);
    EXPECT_TRUE(std::isnan(lsf(4, 0)));
    // Reversing the columns moves the peaks to columns 7 and 3, a descending order that
    // lsf_diagonal_interp refuses with ValueError.
    Eigen::MatrixXd backwards = lines.colwise().reverse();
    EXPECT_THROW(lsf_diagonal_interp(backwards), selkora::ValueError);
}

// Rows carrying 3, 5 and 7 ones give 4, the median of their widths, and the all-NaN row is left
// out. A matrix with no usable row gives NaN.
TEST(LineSpread, InBandWidthIsTheMedianOverUsableRows) {
    Eigen::MatrixXd lsf = Eigen::MatrixXd::Zero(4, 100);
    lsf.row(0).segment(10, 3).setConstant(1);
    lsf.row(1).segment(20, 5).setConstant(1);
    lsf.row(2).setConstant(NaN);
    lsf.row(3).segment(30, 7).setConstant(1);
    EXPECT_EQ(in_band_response(lsf), 4.0);
    EXPECT_TRUE(std::isnan(in_band_response(Eigen::MatrixXd::Constant(2, 5, NaN))));
}

// Uses 101 wavelengths from 400 to 500 nm at 1 nm. A flat spectrum of 2 weighs to 2, and a NaN at
// 450 nm leaves the result at 2 because only finite terms are weighed.
TEST(GaussianWeighting, WeighsFiniteTermsAndRefusesQueriesNearTheEnds) {
    std::vector<double> wl(101);
    std::iota(wl.begin(), wl.end(), 400.0);
    std::vector<double> r(wl.size(), 2.0);
    EXPECT_NEAR(spectrally_weight_gaussian(wl, r, 450), 2.0, 1e-12);
    r[50] = NaN;
    EXPECT_NEAR(spectrally_weight_gaussian(wl, r, 450), 2.0, 1e-12);
    try {
        // The query at 415 nm with 10 as the fourth argument is refused as too close to the 400 nm
        // end, while 450 nm with the default is accepted.
        spectrally_weight_gaussian(wl, r, 415, 10);
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        // The exact message is checked, so rewording it breaks this test.
        EXPECT_STREQ(e.what(), "Query wavelength too close to spectrum boundaries");
    }
}

} // namespace
} // namespace corvex
