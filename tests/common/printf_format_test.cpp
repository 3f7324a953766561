/*
 * Checks that PrintfFormat::parse accepts a format holding exactly one conversion, with literal
 * text or %% around it, and that format renders a Value through it. The cases show numbers
 * converted across kinds: %d truncates 3.7 to 3 and %s prints 2.5, but text is never read as a
 * number. Non-finite values print as nan or inf whatever the conversion, and the sign of a NaN is
 * dropped.
 */
#include "common/printf_format.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace selkora;

TEST(PrintfFormat, FormatsValuesItAccepts) {
    const std::tuple<const char*, Value, const char*> cases[] = {
        {"%d", 12, "12"},        {"%d", 3.7, "3"},
        {"%5d", -4, "   -4"},    {"%.2f", 3.14159, "3.14"},
        {"%.1f", 2, "2.0"},      {"%e", 1500.0, "1.500000e+03"},
        {"%g", 0.5, "0.5"},      {"%s", "abc", "abc"},
        {"%s", 2.5, "2.5"},      {"%x", 255, "ff"},
        {"%04X", 10, "000A"},    {"%+d", 5, "+5"},
        {"%-4s|", "a", "a   |"}, {"T=%.1f C", 21.25, "T=21.2 C"},
        {"%d%%", 50, "50%"},     {"%ld", 7, "7"},
        {"%d", true, "1"},       {"%.3s", "abcdef", "abc"},
        {"%c", 65, "A"}};
    // The expected "21.2" for 21.25 with %.1f shows that an exact tie is not rounded up.
    for (const auto& [format, value, expected] : cases)
        EXPECT_EQ(PrintfFormat::parse(format).format(value), expected) << format;
}

TEST(PrintfFormat, RefusesFormatsThatAreNotOneConversion) {
    // "%%" alone holds no conversion, and "%*d" would take its width from an argument, so both are
    // refused along with the rest.
    for (const char* text : {"", "abc", "%", "%q", "%d %d", "%n", "%*d", "%.*f", "%1000d", "%%"})
        EXPECT_THROW(PrintfFormat::parse(text), ValueError) << text;
}

TEST(PrintfFormat, RefusesValuesOfTheWrongKind) {
    const std::pair<const char*, Value> cases[] = {{"%d", "x"},  {"%f", "1.5"},
                                                   {"%x", 2.5},  {"%x", std::nan("")},
                                                   {"%c", "ab"}, {"%f", List{}}};
    for (const auto& [format, value] : cases)
        EXPECT_THROW(PrintfFormat::parse(format).format(value), ValueError) << format;
}

TEST(PrintfFormat, WritesNonFiniteNumbersAsReadersExpect) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::tuple<const char*, Value, const char*> cases[] = {
        {"%.2f", -nan, "nan"}, {"%.2f", nan, "nan"},   {"%e", -nan, "nan"},
        {"%g", -inf, "-inf"},  {"%.3f", inf, "inf"},   {"%d", -nan, "nan"},
        {"%d", inf, "inf"},    {"%5d", -inf, " -inf"}, {"%s", -nan, "nan"}};
    for (const auto& [format, value, expected] : cases)
        EXPECT_EQ(PrintfFormat::parse(format).format(value), expected) << format;
}
