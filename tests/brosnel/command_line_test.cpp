/*
 * Tests the command-line split in two stages. tokenize_command_line turns argv into the program
 * name, ordered (option, value) pairs and positionals. apply_options then writes those pairs into
 * RunSettings and returns how many options it did not recognise. The tokenizer cases pin its
 * rules: a following argument becomes a value only when is_option_value accepts it and it is not
 * empty, text after a single-dash letter is a joined value, and the first plain argument or lone
 * dash ends the options. Repeated options are all kept.
 */
#include "command_line.h"
#include "run_settings.h"

#include <gtest/gtest.h>

namespace brosnel {
namespace {

using Options = std::vector<std::pair<std::string, std::string>>;
using Texts = std::vector<std::string>;

struct TokenizerCase {
    const char* name;
    Texts arguments;
    Options options;
    Texts positional;
};

void PrintTo(const TokenizerCase& c, std::ostream* os) {
    *os << c.name;
}

class Tokenizer : public testing::TestWithParam<TokenizerCase> {};

TEST_P(Tokenizer, SplitsOptionsValuesAndPositionals) {
    const TokenizerCase& c = GetParam();
    // The tokenizer takes a full argv, so the program name is put first and must come back as
    // program_name.
    Texts arguments{"Brosnel"};
    arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
    const ParsedCommandLine parsed = tokenize_command_line(arguments);
    EXPECT_EQ(parsed.program_name, "Brosnel");
    EXPECT_EQ(parsed.options, c.options);
    EXPECT_EQ(parsed.positional, c.positional);
}

// The six positionals of a complete run, in the order the usage line gives.
const Texts SIX{"0123", "a.raw", "a.raw", "w.txt", "lamp.txt", "plaque.txt"};

// TwoDotsIsNotANumber: -1.2.3 is refused as a value, so -O gets "" and -1 becomes an option with
// joined value ".2.3". EmptyNextArgumentIsNotConsumed: the empty argument is not taken by -A and
// becomes the first positional.
INSTANTIATE_TEST_SUITE_P(
    Brosnel, Tokenizer,
    testing::Values(
        TokenizerCase{"FullCommandLine",
                      {"-I", "CX-1", "-C", "130,50", "-O", "0", "-A", "Port", "-Z", "0", "0123",
                       "a.raw", "a.raw", "w.txt", "lamp.txt", "plaque.txt"},
                      {{"-I", "CX-1"}, {"-C", "130,50"}, {"-O", "0"}, {"-A", "Port"}, {"-Z", "0"}},
                      SIX},
        TokenizerCase{"NegativeNumberIsAValue", {"-O", "-5", "x"}, {{"-O", "-5"}}, {"x"}},
        TokenizerCase{"NegativeFractionIsAValue", {"-O", "-0.5"}, {{"-O", "-0.5"}}, {}},
        TokenizerCase{"TwoDotsIsNotANumber", {"-O", "-1.2.3"}, {{"-O", ""}, {"-1", ".2.3"}}, {}},
        TokenizerCase{"DashLetterIsNotAValue", {"-Z", "-x"}, {{"-Z", ""}, {"-x", ""}}, {}},
        TokenizerCase{"JoinedValueKeepsNextArgument", {"-wZ", "p"}, {{"-w", "Z"}}, {"p"}},
        TokenizerCase{
            "JoinedValueDoesNotTakeNext", {"-wZ", "-A", "Port"}, {{"-w", "Z"}, {"-A", "Port"}}, {}},
        TokenizerCase{"DoubleDashIsWholeName", {"--side", "Port"}, {{"--side", "Port"}}, {}},
        TokenizerCase{"OnlyPositionals", {"p", "q"}, {}, {"p", "q"}},
        TokenizerCase{"LastOptionWithoutValue", {"-A"}, {{"-A", ""}}, {}},
        TokenizerCase{"EmptyNextArgumentIsNotConsumed", {"-A", "", "x"}, {{"-A", ""}}, {"", "x"}},
        TokenizerCase{"LoneDashEndsOptions", {"-", "-A", "Port"}, {}, {"-", "-A", "Port"}},
        TokenizerCase{
            "PositionalsKeepLaterDashes", {"0123", "-A", "Port"}, {}, {"0123", "-A", "Port"}},
        TokenizerCase{
            "RepeatedOptionsAreAllKept", {"-X", "a", "-X", "b"}, {{"-X", "a"}, {"-X", "b"}}, {}}),
    [](const testing::TestParamInfo<TokenizerCase>& info) { return info.param.name; });

// A dash-led argument is a value only if it is a plain decimal number with at least one digit and
// no exponent. Text that does not start with a dash, even empty text, always is one.
TEST(BrosnelOptionValue, NegativeNumbersNeedADigit) {
    EXPECT_TRUE(is_option_value("-12"));
    EXPECT_TRUE(is_option_value("-.5"));
    EXPECT_TRUE(is_option_value(""));
    EXPECT_TRUE(is_option_value("x-1"));
    EXPECT_FALSE(is_option_value("-"));
    EXPECT_FALSE(is_option_value("-."));
    EXPECT_FALSE(is_option_value("-1e5"));
}

} // namespace
} // namespace brosnel

namespace brosnel {
namespace {

// Prepends the program name and swallows the warnings printed to standard error. It also checks
// the returned unrecognised count, which defaults to 0.
RunSettings apply(const Texts& arguments, int expected_unrecognised = 0) {
    Texts all{"Brosnel"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    RunSettings settings;
    testing::internal::CaptureStderr();
    EXPECT_EQ(apply_options(tokenize_command_line(all), settings), expected_unrecognised);
    testing::internal::GetCapturedStderr();
    return settings;
}

TEST(BrosnelOptions, FullCommandLineSetsEverySetting) {
    const RunSettings s =
        apply({"-I", "CX-1", "-C", "130,50", "-O", "0", "-A", "Port", "-Z", "0", "0123"});
    // The suffix is stored with a leading dash, so "-I CX-1" gives "-CX-1".
    EXPECT_EQ(s.suffix, "-CX-1");
    // -C "130,50" puts the first number in the plaque distance and the second in the lamp
    // distance.
    EXPECT_EQ(s.plaque_distance_cm, 130.0);
    EXPECT_EQ(s.lamp_distance_cm, 50.0);
    EXPECT_EQ(s.side, "Port");
    EXPECT_EQ(s.pixel_shift, 0);
}

TEST(BrosnelOptions, ValuesFollowTheNumberRules) {
    // "-5" is a value by the number rule, while "-x" is not, so -Z stays at 0 and -x counts as one
    // unrecognised option.
    EXPECT_EQ(apply({"-O", "-5"}).inttime_offset, -5.0);
    EXPECT_EQ(apply({"-Z", "-x"}, 1).pixel_shift, 0);
    // Each side of the comma is read by its leading numeric prefix: an empty side gives 0, and "
    // 120.5x" gives 120.5.
    EXPECT_EQ(apply({"-C", "130,"}).lamp_distance_cm, 0.0);
    EXPECT_EQ(apply({"-C", " 120.5x,abc"}).plaque_distance_cm, 120.5);
    EXPECT_EQ(apply({"-Z", "-3"}).pixel_shift, -3);
}

TEST(BrosnelOptions, RepeatedOptionsApplyAgainAndEmptySuffixKeepsTheLast) {
    // A later -A replaces the earlier one, but an empty -I leaves the suffix "-a" from the earlier
    // one. With no -I at all the suffix stays empty.
    const RunSettings s = apply({"-A", "Port", "-A", "Starboard", "-I", "a", "-I", ""});
    EXPECT_EQ(s.side, "Starboard");
    EXPECT_EQ(s.suffix, "-a");
    EXPECT_EQ(apply({}).suffix, "");
}

} // namespace
} // namespace brosnel
