#include "common/json.h"

#include "common/errors.h"

#include <gtest/gtest.h>

using namespace selkora;

TEST(Json, WritesTheConfigurationForm) {
    const Map entry{{"module", "generic"},
                    {"terminator", Bytes{"\r\n"}},
                    {"variable_columns", List{0, 1}},
                    {"gain", 2.0},
                    {"tiny", 1e-05},
                    {"log_raw", true},
                    {"note", "caf\xC3\xA9 \"q\" \xF0\x9F\x8C\x8A"},
                    {"none", nullptr}};
    EXPECT_EQ(write_json(entry),
              R"({"module": "generic", "terminator": {"__bytes__": "ascii", "content": "\r\n"}, )"
              R"("variable_columns": [0, 1], "gain": 2.0, "tiny": 1e-05, "log_raw": true, )"
              R"("note": "caf\u00e9 \"q\" \ud83c\udf0a", "none": null})");
}

TEST(Json, ReadsByteStringsAndKeepsMemberOrder) {
    const Value v = parse_json(
        R"({"z": 1, "a": {"__bytes__": "ascii", "content": "\r\n"}, "m": [1.5, "x", false]})");
    const Map& m = v.as_map();
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(m.begin()->first, "z");
    EXPECT_EQ(m.at("a"), Value(Bytes{"\r\n"}));
    EXPECT_EQ(m.at("m"), Value(List{1.5, "x", false}));
    EXPECT_EQ(write_json(v), R"({"z": 1, "a": {"__bytes__": "ascii", "content": "\r\n"}, "m": [1.5, "x", false]})");
}

TEST(Json, RefusesMalformedTextAndForeignByteStrings) {
    EXPECT_THROW(parse_json("{\"a\": "), ValueError);
    EXPECT_THROW(parse_json(R"({"__bytes__": "latin-1", "content": "x"})"), ValueError);
    // With false as the second argument, the same object parses without error.
    EXPECT_NO_THROW(parse_json(R"({"__bytes__": "latin-1", "content": "x"})", false));
}
