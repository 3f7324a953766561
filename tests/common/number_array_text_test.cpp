#include "common/number_array_text.h"

#include <gtest/gtest.h>

#include <cmath>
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
