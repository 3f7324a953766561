// The ring buffers behind the time-series plot and the gap filling of the spectrum plot.
#include "common/errors.h"
#include "instruments/ring_buffer.h"
#include "widgets/spectrum_plot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selkora {
namespace {

TEST(RingBuffer, StartsAsNaNAndShiftsNewValuesInAtTheEnd) {
    RingBuffer buffer(4);
    EXPECT_TRUE(std::isnan(buffer.get()[0]));
    buffer.append(1);
    buffer.extend(std::vector<double>{2, 3});
    EXPECT_EQ(buffer.get(3), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(std::isnan(buffer.getleft()[0]));
    buffer.extend(std::vector<double>{4, 5, 6});
    EXPECT_EQ(buffer.data(), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(buffer.getleft(2), (std::vector<double>{3, 4}));
    EXPECT_EQ(buffer.to_text(), "[3.0, 4.0, 5.0, 6.0]");
}

TEST(RingBuffer, RefusesMoreValuesThanItHoldsOrNone) {
    RingBuffer buffer(2);
    EXPECT_THROW(buffer.extend(std::vector<double>{1, 2, 3}), ValueError);
    EXPECT_THROW(buffer.extend(std::vector<double>{}), ValueError);
    EXPECT_THROW(buffer.get(3), IndexError);
    buffer.extend(std::vector<double>{1, 2}); // exactly its length
    EXPECT_EQ(buffer.get(2), (std::vector<double>{1, 2}));
}

TEST(FillNonFinite, InterpolatesOverXBetweenFiniteValuesAndHoldsTheEnds) {
    struct Case {
        std::vector<double> x, y, expected;
    };
    const std::vector<Case> cases = {
        {{0, 1, 2, 3}, {NAN, 2, NAN, 6}, {2, 2, 4, 6}},
        {{0, 1, 3, 4}, {0, INFINITY, -INFINITY, 8}, {0, 2, 6, 8}}, // uneven x
        {{0, 1, 2}, {1, NAN, NAN}, {1, 1, 1}},
        {{0, 1}, {1, 2}, {1, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fill_non_finite(c.x, c.y), c.expected);
    const auto none = fill_non_finite({0, 1}, {NAN, NAN});
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

} // namespace
} // namespace selkora
