/*
 * Tests Equation::compile and evaluate on expressions over channels c[1] to c[8]. One test replays
 * a golden TSV fixture whose rows hold an equation, eight channel values and the expected result.
 * Another checks that every refused text gives a ValueError starting with "Invalid equation '" and
 * naming its reason. The last checks the nesting limit at its edge and how much text an error
 * quotes.
 */
#include "codecs/equation/equation.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

using equation::Channels;
using equation::Equation;

namespace {

double number(const std::string& text) {
    // strtod also reads nan and inf, so the fixture can hold non-finite channel values and
    // results.
    return std::strtod(text.c_str(), nullptr);
}

std::string unescaped_tabs(std::string text) {
    // Tabs cannot sit inside a tab-separated field, so equations store them as a backslash
    // followed by t. They are restored before compiling.
    for (std::size_t at; (at = text.find("\\t")) != std::string::npos;)
        text.replace(at, 2, "\t");
    return text;
}

void expect_same(double actual, double expected) {
    if (std::isnan(expected))
        EXPECT_TRUE(std::isnan(actual)) << actual;
    else if (std::isinf(expected))
        EXPECT_EQ(actual, expected);
    else
        EXPECT_NEAR(actual, expected, 4e-16 * std::max(1.0, std::abs(expected)));
}

std::string refusal(const std::string& text) {
    try {
        Equation::compile(text);
    } catch (const selkora::ValueError& e) {
        return e.what();
    }
    return "accepted";
}

} // namespace

TEST(Equation, EvaluatesAsNumpyFloat64) {
    std::ifstream in(SELKORA_FIXTURES "/equation/golden.tsv");
    ASSERT_TRUE(in);
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');)
            fields.push_back(field);
        ASSERT_EQ(fields.size(), 10U) << line;
        Channels c;
        // Channels is zero-based: fields 1 to 8 fill c[0] to c[7], which the equation names c[1]
        // to c[8].
        for (std::size_t i = 0; i < 8; ++i)
            c[i] = number(fields[i + 1]);
        SCOPED_TRACE(fields[0]);
        expect_same(Equation::compile(unescaped_tabs(fields[0])).evaluate(c), number(fields[9]));
        ++cases;
    }
    // Guards against an empty fixture passing without checking anything.
    EXPECT_GT(cases, 0);
}

TEST(Equation, RefusesAnythingButArithmeticNamingTheReason) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "empty equation"},
        {"  \t ", "empty equation"},
        {"__import__('os').system('touch /tmp/pwned')", "text in quotes"},
        {"__import__", "unknown name '__import__'"},
        {"().__class__", "empty parentheses '()'"},
        {"c[0]", "channel index '0' is not a literal 1 to 8"},
        {"c[9]", "channel index '9' is not a literal 1 to 8"},
        {"c[1.0]", "channel index '1.0' is not a literal 1 to 8"},
        {"c[c[1]]", "channel index 'c' is not a literal 1 to 8"},
        {"c", "'c' must be indexed as c[1] to c[8]"},
        {"c[1]^2", "unsupported operator '^': use ** for power"},
        {"c[1] % 2", "unsupported operator '%'"},
        {"c[1] // 2", "unsupported operator '//'"},
        {"c[1] < 2", "unsupported operator '<'"},
        {"c[1] == 2", "unsupported operator '='"},
        {"sqrt", "'sqrt' must be called with one argument"},
        {"sqrt()", "'sqrt' takes exactly one argument"},
        {"np.arctan(1, 2)", "'np.arctan' takes exactly one argument"},
        {"np.os", "unknown function 'np.os'"},
        {"os.system", "unknown name 'os'"},
        {"c[1].real", "unexpected '.'"},
        {"c[1] c[2]", "unexpected 'c'"},
        {"(c[1]", "unexpected end of equation"},
        {"c[1])", "unexpected ')'"},
        {"pi()", "unexpected '('"},
        {"1_000", "invalid number '1_000'"},
        {"0x10", "invalid number '0x10'"},
        {"1.2.3", "invalid number '1.2.3'"},
        {"c[1]\n", "unexpected character byte 0x0A"},
        {"c[1] ; 1", "unexpected character ';'"},
        {"lambda: 1", "unexpected character ':'"},
        {std::string(100000, '('), "longer than 1000 characters"},
        {std::string(65, '(') + "1" + std::string(65, ')'), "nested deeper than 64 levels"},
        {std::string(65, '-') + "1", "nested deeper than 64 levels"},
        {"2" +
             [] {
                 std::string chain;
                 // Each ** adds a nesting level, so 65 of them pass the limit of 64.
                 for (int i = 0; i < 65; ++i)
                     chain += "**2";
                 return chain;
             }(),
         "nested deeper than 64 levels"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(text.substr(0, 80));
        const std::string message = refusal(text);
        // rfind from position 0 only matches at the start, so this checks the prefix.
        EXPECT_EQ(message.rfind("Invalid equation '", 0), 0U) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message << " / " << reason;
    }
}

TEST(Equation, AcceptsTheDeepestAllowedNestingAndQuotesAtMostSixtyCharacters) {
    // 64 parentheses are accepted, one fewer than the 65 refused above.
    const std::string deep = std::string(64, '(') + "c[1]" + std::string(64, ')');
    Channels c{};
    c[0] = 2.5;
    EXPECT_EQ(Equation::compile(deep).evaluate(c), 2.5);
    const std::string long_text = "c[1] + " + std::string(70, 'x');
    // "c[1] + " is 7 characters, so the quoted 60 hold 53 x's, while the reason names all 70.
    EXPECT_EQ(refusal(long_text), "Invalid equation '" + long_text.substr(0, 60) +
                                      "': unknown name '" + std::string(70, 'x') + "'");
}
