/*
 * Checks format_spectrum's bracketed, space-separated layout, where all values share one width.
 * Fixed notation trims trailing zeros to a bare "1.", and one case switches the whole array to
 * scientific notation. Non-finite values are padded to the common width. The layout is also
 * checked to read back to the original values.
 */
#include "codecs/acs/spectrum_text.h"

#include <gtest/gtest.h>

#include <cmath>

using acs::format_spectrum;

TEST(ACSSpectrumText, LaysOutArraysAsArrayToolsPrintThem) {
    struct Case {
        std::vector<double> values;
        std::string text;
    };
    const Case cases[] = {
        {{}, "[]"},
        {{1.0, 2.5}, "[1.  2.5]"},
        {{0.1, 0.25, -0.5}, "[ 0.1   0.25 -0.5 ]"},
        {{0.0, 0.0}, "[0. 0.]"},
        {{0.123456789, 1}, "[0.12345679 1.        ]"},
        {{123.25, -0.5}, "[123.25  -0.5 ]"},
        // scientific for the whole array: a small value, a large one, a wide ratio
        {{1e-5, 1.0}, "[1.e-05 1.e+00]"},
        {{1.5e-5, -2.25}, "[ 1.50e-05 -2.25e+00]"},
        {{1e8}, "[1.e+08]"},
        {{100.0, 0.05}, "[1.e+02 5.e-02]"},
        {{0.0, 1.23456789012e-7}, "[0.00000000e+00 1.23456789e-07]"},
        {{1e-120, 1.0}, "[1.e-120 1.e+000]"},
        // not-a-number and infinities take the width of the numbers
        {{NAN, 1.0}, "[nan  1.]"},
        {{INFINITY, -INFINITY, 1.0}, "[ inf -inf   1.]"},
        {{NAN, NAN}, "[nan nan]"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_spectrum(c.values), c.text);
}

// Eight decimals keep each value within 5e-9, and the text has no commas or newlines to get in the
// way of reading it back.
TEST(ACSSpectrumText, ReadsBackToTheValues) {
    std::vector<double> values;
    for (int k = 0; k < 86; ++k)
        values.push_back(0.3 * std::sin(k / 7.0) - 0.01 * k);
    const std::string text = format_spectrum(values);
    EXPECT_EQ(text.find(','), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    // Strips the brackets so the stream reads just the space-separated numbers.
    std::istringstream in(text.substr(1, text.size() - 2));
    double value = 0;
    for (const double expected : values) {
        ASSERT_TRUE(in >> value);
        EXPECT_NEAR(value, expected, 5e-9);
    }
    EXPECT_FALSE(in >> value);
}
