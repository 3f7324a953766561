// The ring buffers behind the time-series plot and the gap filling of the spectrum plot.
#include "common/errors.h"
#include "instruments/ring_buffer.h"
#include "widgets/spectrum_plot.h"
#include "widgets/time_series_plot.h"

#include <gtest/gtest.h>

#include <cmath>

namespace selkora {
namespace {

// A buffer of four holds only NaN at first; each new value enters at the end and pushes the oldest
// out, so after 1, 2, 3 then 4, 5, 6 it keeps the last four values, 3 to 6.
TEST(RingBuffer, StartsAsNaNAndShiftsNewValuesInAtTheEnd) {
    RingBuffer buffer(4);
    EXPECT_TRUE(std::isnan(buffer.get()[0]));
    buffer.append(1);
    buffer.extend(std::vector<double>{2, 3});
    // get(n) returns the newest n values, getleft(n) the oldest n; getleft() with no count starts
    // at the front, which is still NaN at this point.
    EXPECT_EQ(buffer.get(3), (std::vector<double>{1, 2, 3}));
    EXPECT_TRUE(std::isnan(buffer.getleft()[0]));
    buffer.extend(std::vector<double>{4, 5, 6});
    EXPECT_EQ(buffer.data(), (std::vector<double>{3, 4, 5, 6}));
    EXPECT_EQ(buffer.getleft(2), (std::vector<double>{3, 4}));
    // Each value is written with one decimal, inside brackets and separated by commas.
    EXPECT_EQ(buffer.to_text(), "[3.0, 4.0, 5.0, 6.0]");
}

// extend refuses an empty list and any list longer than the buffer with ValueError; asking get for
// more values than the buffer holds is an IndexError.
TEST(RingBuffer, RefusesMoreValuesThanItHoldsOrNone) {
    RingBuffer buffer(2);
    EXPECT_THROW(buffer.extend(std::vector<double>{1, 2, 3}), ValueError);
    EXPECT_THROW(buffer.extend(std::vector<double>{}), ValueError);
    EXPECT_THROW(buffer.get(3), IndexError);
    buffer.extend(std::vector<double>{1, 2}); // exactly its length
    EXPECT_EQ(buffer.get(2), (std::vector<double>{1, 2}));
}

// A gap is reported as the index of the first sample after the pause, and the pause has to exceed
// both three typical intervals and two seconds; leading NaN times are skipped.
TEST(TimeSeriesGaps, APauseLongerThanThreeTypicalIntervalsAndTwoSecondsBreaksTheLine) {
    struct Case {
        std::vector<double> times;
        std::vector<std::size_t> gaps;
    };
    const std::vector<Case> cases = {
        {{NAN, NAN, 0, 1, 2, 3}, {}},                     // steady
        {{NAN, 0, 1, 2, 6, 7, 8}, {4}},                   // 4 s after samples 1 s apart
        {{0, 1, 2, 3.5, 4.5}, {}},                        // 1.5 s: not three intervals
        {{0, 0.25, 0.5, 0.75, 1.75, 2}, {}},              // 1 s: three intervals but under 2 s
        {{0, 0.25, 0.5, 0.75, 3, 3.25, 9, 9.25}, {4, 6}}, // two pauses, each over 2 s
        {{0, 10, 20, 30, 40, 70}, {}},                    // a slow instrument: 30 s is 3 intervals
        {{0, 10, 20, 30, 40, 71}, {5}},
        {{NAN, 0, 5}, {}}, // too few samples to tell
    };
    for (const auto& c : cases)
        EXPECT_EQ(time_series_gaps(c.times), c.gaps) << ::testing::PrintToString(c.times);
}

TEST(UtcTimeTicker, NeighbouringLabelsDifferWhateverTheSpan) {
    UtcTimeTicker ticker;
    const double start = 1710495586.0; // 2024-03-15 09:39:46 UTC
    // Spans from under a second to an hour, so the ticker picks a different tick step and label
    // format for each.
    for (const double span : {0.3, 2.0, 4.0, 60.0, 3600.0}) {
        QVector<double> ticks;
        QVector<QString> labels;
        ticker.generate(QCPRange(start, start + span), QLocale::c(), 'g', 6, ticks, nullptr,
                        &labels);
        ASSERT_GE(labels.size(), 2) << span;
        for (int i = 1; i < labels.size(); ++i)
            EXPECT_NE(labels[i], labels[i - 1]) << span << ": " << labels[i].toStdString();
    }
    QVector<double> ticks;
    QVector<QString> labels;
    ticker.generate(QCPRange(start, start + 2.0), QLocale::c(), 'g', 6, ticks, nullptr, &labels);
    // With a two-second span the labels show tenths of a second, so a tick at 47.0 or 47.5 has to
    // appear.
    EXPECT_TRUE(labels.contains("09:39:47.0") || labels.contains("09:39:47.5"))
        << QStringList(labels.toList()).join(' ').toStdString();
}

// NaN and infinities are replaced: inner ones by linear interpolation over x, leading and trailing
// ones by the nearest finite value.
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
    // With no finite value to hold or interpolate from, every value stays NaN.
    const auto none = fill_non_finite({0, 1}, {NAN, NAN});
    EXPECT_TRUE(std::isnan(none[0]) && std::isnan(none[1]));
}

} // namespace
} // namespace selkora
