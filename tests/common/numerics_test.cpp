// The numerics in common/ against golden values from numpy, scipy and pandas
// (tests/fixtures/common/make_numerics_golden.py).
#include "common/errors.h"
#include "common/interpolation.h"
#include "common/json.h"
#include "common/linear_algebra.h"
#include "common/nan_statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

namespace selkora {
namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Parses the golden fixture once, on first use, into a function-local static that every test
// shares; later calls just return its top-level map.
const Map& golden() {
    static const Value value = [] {
        std::ifstream in(std::string(SELKORA_FIXTURES) + "/common/numerics_golden.json");
        // Reads the whole file into one string; the empty braces are the end-of-stream iterator.
        const std::string text{std::istreambuf_iterator<char>(in), {}};
        return parse_json(text);
    }();
    return value.as_map();
}

// JSON has no NaN literal, so a null entry in the golden file is read back as NaN.
std::vector<double> numbers(const Value& list) {
    std::vector<double> out;
    for (const auto& v : list.as_list())
        out.push_back(v.is_null() ? NaN : v.as_double());
    return out;
}

void expect_same(const std::vector<double>& actual, const std::vector<double>& expected,
                 const std::string& what) {
    // ASSERT_EQ returns from this helper on a size mismatch, so the loop never indexes past the
    // shorter vector.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i) {
        // An expected NaN demands NaN at the same index. Otherwise the tolerance is 1e-12 times
        // the larger of 1 and the expected magnitude, so 2000 allows 2e-9 while 0.003 allows an
        // absolute 1e-12.
        if (std::isnan(expected[i]))
            EXPECT_TRUE(std::isnan(actual[i])) << what << " at " << i << ": " << actual[i];
        else
            EXPECT_NEAR(actual[i], expected[i], 1e-12 * std::max(1.0, std::abs(expected[i])))
                << what << " at " << i;
    }
}

// Each Inputs reads its members from the cached map: x and y are the known points, y_nan is the
// series with NaN gaps, and xq holds the query positions.
struct Inputs {
    std::vector<double> x = numbers(golden().at("x"));
    std::vector<double> y = numbers(golden().at("y"));
    std::vector<double> y_nan = numbers(golden().at("y_nan"));
    std::vector<double> xq = numbers(golden().at("xq"));
};

// numpy interp holds the end values for queries outside x, and the y_nan run checks how NaN
// samples carry into the result.
TEST(Interpolation, HeldEndsMatchNumpyInterp) {
    const Inputs in;
    const Map& expected = golden().at("interp_held").as_map();
    expect_same(interp_held(in.x, in.y, in.xq), numbers(expected.at("y")), "y");
    expect_same(interp_held(in.x, in.y_nan, in.xq), numbers(expected.at("y_nan")), "y_nan");
}

TEST(Interpolation, EveryInterp1dKindMatchesScipy) {
    const Inputs in;
    // Every kind name in the fixture must be known to interp_kind_from_name, or ASSERT_TRUE stops
    // the test.
    for (const auto& [name, expected] : golden().at("interp1d").as_map()) {
        const auto kind = interp_kind_from_name(name);
        ASSERT_TRUE(kind) << name;
        expect_same(interp1d(in.x, in.y, in.xq, *kind), numbers(expected.as_map().at("y")), name);
        expect_same(interp1d(in.x, in.y_nan, in.xq, *kind), numbers(expected.as_map().at("y_nan")),
                    name + " with a gap");
    }
    // An unknown name gives an empty result rather than an exception.
    EXPECT_FALSE(interp_kind_from_name("spline"));
}

TEST(Interpolation, SplinesNeedOrderPlusOnePoints) {
    // Three points allow a quadratic spline, which needs order + 1 = 3 points, but not a cubic,
    // which needs 4.
    const std::vector<double> x{0, 1, 2}, y{1, 2, 3}, q{0.5};
    EXPECT_THROW(interp1d(x, y, q, InterpKind::Cubic), ValueError);
    EXPECT_NO_THROW(interp1d(x, y, q, InterpKind::Quadratic));
}

TEST(Interpolation, PchipMatchesScipy) {
    const Inputs in;
    const Map& expected = golden().at("pchip").as_map();
    expect_same(pchip(in.x, in.y, in.xq), numbers(expected.at("y")), "pchip");
    // The query at 0.5 lies left of the data and checks pchip outside its range; three points that
    // rise then fall, and then a single point, follow.
    expect_same(pchip(std::vector<double>{1, 3}, std::vector<double>{2, 6},
                      std::vector<double>{0.5, 1, 2, 3}),
                numbers(expected.at("two_points")), "two points");
    expect_same(pchip(std::vector<double>{0, 1, 3}, std::vector<double>{0, 2, 1},
                      std::vector<double>{0.5, 1, 2, 2.9}),
                numbers(expected.at("three_points")), "three points");
    EXPECT_THROW(pchip(std::vector<double>{1}, std::vector<double>{1}, in.xq), ValueError);
}

TEST(NanStatistics, MatchNumpy) {
    const Map& expected = golden().at("statistics").as_map();
    const auto s = numbers(expected.at("values"));
    EXPECT_DOUBLE_EQ(nansum(s), expected.at("nansum").as_double());
    EXPECT_DOUBLE_EQ(nanmean(s), expected.at("nanmean").as_double());
    EXPECT_DOUBLE_EQ(nanmedian(s), expected.at("nanmedian").as_double());
    // Dropping the last value checks the median on a shorter series, the fixture's nanmedian_odd
    // case.
    EXPECT_DOUBLE_EQ(nanmedian(std::span(s).first(s.size() - 1)),
                     expected.at("nanmedian_odd").as_double());
    // The second argument plays the part of numpy's ddof, so 1 divides the squared deviations by n
    // - 1.
    EXPECT_DOUBLE_EQ(nanstd(s, 0), expected.at("nanstd0").as_double());
    EXPECT_DOUBLE_EQ(nanstd(s, 1), expected.at("nanstd1").as_double());
    // Percentages arrive as map keys in text and are converted with stod; 101 is outside 0 to 100
    // and is refused.
    for (const auto& [percent, value] : expected.at("nanpercentile").as_map())
        EXPECT_DOUBLE_EQ(nanpercentile(s, std::stod(percent)), value.as_double()) << percent;
    EXPECT_THROW(nanpercentile(s, 101), ValueError);
}

TEST(NanStatistics, ExtremesAndArgmaxMatchNumpy) {
    const Map& statistics = golden().at("statistics").as_map();
    const auto s = numbers(statistics.at("values"));
    EXPECT_EQ(nanmax(s), statistics.at("nanmax").as_double());
    EXPECT_EQ(nanmin(s), statistics.at("nanmin").as_double());
    const Map& expected = golden().at("argmax").as_map();
    EXPECT_EQ(argmax(numbers(expected.at("values"))),
              static_cast<std::size_t>(expected.at("argmax").as_int()));
    EXPECT_EQ(argmax(numbers(expected.at("with_nan"))),
              static_cast<std::size_t>(expected.at("argmax_with_nan").as_int()));
    EXPECT_THROW(argmax(std::vector<double>{}), ValueError);
}

TEST(Polynomials, PolyfitMatchesNumpy) {
    const Map& expected = golden().at("polyfit").as_map();
    expect_same(polyfit(numbers(expected.at("x")), numbers(expected.at("y")), 1),
                numbers(expected.at("line")), "line");
    const auto cubic = polyfit(numbers(expected.at("cubic_x")), numbers(expected.at("cubic_y")), 3);
    const auto cubic_expected = numbers(expected.at("cubic"));
    // The cubic's four coefficients get a looser relative tolerance, 1e-10, than expect_same's
    // 1e-12.
    ASSERT_EQ(cubic.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(cubic[i], cubic_expected[i],
                    1e-10 * std::max(1.0, std::abs(cubic_expected[i])));
    // A degree-0 least-squares fit is the mean, (2 + 4 + 9) / 3 = 5.
    expect_same(polyfit(std::vector<double>{1, 2, 3}, std::vector<double>{2, 4, 9}, 0),
                numbers(expected.at("constant")), "constant");
    EXPECT_THROW(polyfit(std::vector<double>{}, std::vector<double>{}, 1), ValueError);
    EXPECT_THROW(polyfit(std::vector<double>{1, 2}, std::vector<double>{1}, 1), ValueError);
    EXPECT_THROW(polyfit(std::vector<double>{1, 2}, std::vector<double>{1, 2}, -1), ValueError);
}

TEST(NanStatistics, NothingLeftIsNotANumberExceptForTheSum) {
    const std::vector<double> none{NaN, NaN};
    EXPECT_TRUE(std::isnan(nanmean(none)));
    EXPECT_TRUE(std::isnan(nanmedian(none)));
    EXPECT_TRUE(std::isnan(nanstd(none)));
    // One value with ddof 1 leaves n - 1 = 0 to divide by, so the result is NaN.
    EXPECT_TRUE(std::isnan(nanstd(std::vector<double>{1.0}, 1)));
    EXPECT_TRUE(std::isnan(nanpercentile(none, 50)));
    EXPECT_TRUE(std::isnan(nanmax(none)));
    EXPECT_TRUE(std::isnan(nanmin(none)));
    // The sum of nothing is 0, as numpy's nansum gives.
    EXPECT_EQ(nansum(none), 0.0);
}

TEST(RollingMean, CentredWindowsMatchPandas) {
    const Map& expected = golden().at("rolling").as_map();
    const auto values = numbers(expected.at("values"));
    // Every key but "values" is a window width in text and holds pandas' centred rolling mean for
    // that width.
    for (const auto& [window, result] : expected) {
        if (window == "values")
            continue;
        expect_same(rolling_mean_centered(values, std::stoi(window)), numbers(result),
                    "window " + window);
    }
}

TEST(LinearAlgebra, InverseMatchesNumpyAndRefusesSingularMatrices) {
    const Map& expected = golden().at("inverse").as_map();
    Eigen::MatrixXd m(3, 3), inv(3, 3);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            m(r, c) = expected.at("matrix").as_list()[r].as_list()[c].as_double();
            inv(r, c) = expected.at("inverse").as_list()[r].as_list()[c].as_double();
        }
    EXPECT_TRUE(inverse(m).isApprox(inv, 1e-12));
    Eigen::MatrixXd singular(2, 2);
    // The second row is twice the first, so the determinant is 1 * 4 - 2 * 2 = 0.
    singular << 1, 2, 2, 4;
    try {
        inverse(singular);
        FAIL() << "no error";
    } catch (const LinAlgError& e) {
        EXPECT_STREQ(e.what(), "Singular matrix");
    }
}

} // namespace
} // namespace selkora
