/*
 * Checks the number text helpers. parse_int and parse_double return an empty optional for refused
 * text and accept surrounding blanks and one sign. format_double writes the shortest text that
 * reads back to the same double.
 */
#include "common/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace selkora;

TEST(NumberText, ParsesIntegersWithBlanksAndSign) {
    // Refused are fractions, a doubled sign, and values beyond 64 bits.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"12", 12},    {" -7 ", -7}, {"+3", 3},       {"\t42\r\n", 42}, {"", std::nullopt},
        {"1.0", std::nullopt}, {"x", std::nullopt}, {"--1", std::nullopt}, {"+-1", std::nullopt},
        {"99999999999999999999", std::nullopt}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_int(text), expected) << text;
}

TEST(NumberText, ParsesFloatsAsInstrumentsWriteThem) {
    // Infinity words and overflowing exponents both give infinity rather than a refusal.
    const std::pair<const char*, double> cases[] = {
        {"3.5", 3.5}, {" -0.25 ", -0.25}, {"1e3", 1000}, {"+2.5E-1", 0.25}, {"7", 7},
        {"inf", HUGE_VAL}, {"-Infinity", -HUGE_VAL}, {"1e999", HUGE_VAL}};
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(parse_double(text), expected) << text;
    EXPECT_TRUE(std::isnan(*parse_double("nan")));
    EXPECT_TRUE(std::isnan(*parse_double(" NaN ")));
    // A comma as the decimal mark and an exponent without digits are refused.
    for (const char* bad : {"", "x", "1.2.3", "3,5", "--2", "1e"})
        EXPECT_FALSE(parse_double(bad)) << bad;
}

TEST(NumberText, FormatsShortestRoundTripText) {
    // Whole values keep ".0". 0.0001 stays positional while 1e-05 switches to an exponent of at
    // least two digits, and 1e16 is written as "1e+16".
    const std::pair<double, const char*> cases[] = {
        {3.5, "3.5"},       {0.1, "0.1"},           {100.0, "100.0"},   {-2.0, "-2.0"},
        {1e-05, "1e-05"},   {0.0001, "0.0001"},     {1e16, "1e+16"},    {9999999999999998.0, "9999999999999998.0"},
        {1.5e300, "1.5e+300"}, {123.456, "123.456"}, {0.0, "0.0"},      {-1.25e-7, "-1.25e-07"},
        {std::numeric_limits<double>::infinity(), "inf"}};
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(format_double(value), expected);
    EXPECT_EQ(format_double(std::nan("")), "nan");
}
