#include "common/number_array_text.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

using selkora::format_number_array;

// The ACS products keep the bracketed, blank-separated form (its own tests); the frame products
// write the same padded numbers between commas, one CSV column each.
TEST(NumberArrayText, CommaLayoutKeepsThePaddedNumbersWithoutBrackets) {
    struct Case {
        std::vector<double> values;
        std::string text;
    };
    const Case cases[] = {
        {{}, ""},
        {{1.0, 2.5}, "1. ,2.5"},
        {{0.1, 0.25, -0.5}, " 0.1 , 0.25,-0.5 "},
        {{1.5e-5, -2.25}, " 1.50e-05,-2.25e+00"},
        {{NAN, 1.0}, "nan, 1."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(format_number_array(c.values, {.separator = ",", .brackets = false}), c.text);
}

// A value printed alone in positional form: its shortest round-trip text when that has at most
// eight fraction digits, else printf's "%.8f" without its trailing zeros; always with a point.
std::string positional_reference(double value) {
    char text[400];
    auto end = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed).ptr;
    std::string shortest(text, end);
    const auto point = shortest.find('.');
    if (point == std::string::npos)
        return shortest + ".";
    if (shortest.size() - point - 1 <= 8)
        return shortest;
    std::snprintf(text, sizeof text, "%.8f", value);
    std::string rounded(text);
    rounded.erase(rounded.find_last_not_of('0') + 1);
    return rounded;
}

TEST(NumberArrayText, PositionalValuesRoundAsPrintfDoes) {
    std::vector<double> values = {0.0,
                                  -0.0,
                                  1.0 / 512,
                                  -1.0 / 512,
                                  3.0 / 512,
                                  0.000123456785,
                                  1e-4,
                                  0.30000000000000004,
                                  2.675,
                                  99999999.99,
                                  33554431.999999996,
                                  33554432.5,
                                  12345678.123456789,
                                  -4.99999999e-4,
                                  0.1,
                                  1234.0};
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> exponent(-4, 8);
    for (int i = 0; i < 20000; ++i) {
        const double magnitude = std::pow(10.0, exponent(random));
        values.push_back(random() % 2 ? magnitude : -magnitude);
        // Calibrated counts: a count times a small coefficient.
        values.push_back(static_cast<double>(random() % 65536) * 0.000123456789);
    }
    for (const double value : values) {
        if (std::abs(value) >= 1e8 || (value != 0 && std::abs(value) < 1e-4))
            continue; // those print in scientific form
        const std::vector<double> one = {value};
        EXPECT_EQ(format_number_array(one, {.separator = ",", .brackets = false}),
                  positional_reference(value))
            << std::hexfloat << value;
    }
}
