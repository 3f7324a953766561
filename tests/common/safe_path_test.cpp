/*
 * Checks that is_safe_relative_name allows dots inside a component but refuses a ".." component,
 * absolute paths, drive prefixes, backslash separators and empty names. It also checks that
 * join_untrusted throws ValueError on a refused name.
 */
#include "common/safe_path.h"

#include "common/errors.h"

#include <gtest/gtest.h>

using namespace selkora;

TEST(SafePath, AcceptsOnlyNamesThatStayInTheFolder) {
    const std::pair<const char*, bool> cases[] = {
        {"a.cal", true},       {"sub/a.cal", true},  {"..a", true},        {"a..b/c", true},
        {"", false},           {"/etc/passwd", false}, {"../x.cal", false}, {"a/../../x", false},
        {"a\\..\\x", false},   {"C:x.cal", false},   {"\\\\host\\share", false}, {"..", false}};
    for (const auto& [name, safe] : cases)
        EXPECT_EQ(is_safe_relative_name(name), safe) << name;
    EXPECT_EQ(join_untrusted("/data", "cal/a.cal"), std::filesystem::path("/data/cal/a.cal"));
    EXPECT_THROW(join_untrusted("/data", "../a.cal"), ValueError);
    // A NUL byte inside the name, passed with an explicit length of 3, is refused.
    EXPECT_FALSE(is_safe_relative_name(std::string_view("a\0b", 3)));
}
