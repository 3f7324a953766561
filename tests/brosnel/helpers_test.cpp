/*
 * Tests small helpers: bounds-checked STRCPY, KVSOptional, date-time text, file-name extraction,
 * tab splitting and numeric-prefix conversion. message_of runs an action and returns the
 * KVSException text, or "(no exception)" when nothing was thrown. That lets each fatal message be
 * compared as plain text.
 */
#include "kvs_optional.h"
#include "line_reader.h"
#include "platform.h"
#include "text_number.h"

#include <cstring>
#include <gtest/gtest.h>

namespace brosnel {
namespace {

using KVSCommon::KVSException;

std::string message_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const KVSException& error) {
        return error.what();
    }
    return "(no exception)";
}

TEST(BrosnelStrcpy, CopiesWhenTheTerminatorFits) {
    char dest[5];
    // STRCPY returns a pointer to the copied terminator, here dest + 4.
    char* end = STRCPY(dest, sizeof dest, "abcd");
    EXPECT_STREQ(dest, "abcd");
    EXPECT_EQ(end, dest + 4);
}

TEST(BrosnelStrcpy, RefusesATextWithoutRoomForItsTerminator) {
    char dest[4];
    testing::internal::CaptureStderr();
    // Four characters need five bytes, so a size of 4 is refused (strlen >= destSize). The message
    // is both thrown and printed between blank lines.
    EXPECT_EQ(message_of([&] { STRCPY(dest, sizeof dest, "abcd"); }),
              "STRCPY   strlen(src): 4 >= destSize: 4");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "\nSTRCPY   strlen(src): 4 >= destSize: 4\n\n");
    // The test expects dest to hold the four characters after the call.
    EXPECT_EQ(std::memcmp(dest, "abcd", 4), 0);
}

TEST(BrosnelStrcpy, RefusesNullPointers) {
    char dest[4];
    EXPECT_EQ(message_of([&] { STRCPY(dest, sizeof dest, nullptr); }), "STRCPY  src  == NULL");
    EXPECT_EQ(message_of([&] { STRCPY(nullptr, 4, "a"); }), "STRCPY  dest == NULL");
}

TEST(BrosnelKvsOptional, ReadingAnEmptyHolderIsAnError) {
    const KVSCommon::KVSOptional<std::string> empty;
    EXPECT_FALSE(empty.has_value());
    EXPECT_EQ(message_of([&] { (void)empty.value(); }), "KVSOptional::value  Has no value!");
    EXPECT_EQ(KVSCommon::KVSOptional<std::string>("x").value(), "x");
}

TEST(BrosnelDateTimeText, PadsEveryPart) {
    DateTimeRecord record;
    record.year = 2021;
    record.month = 4;
    record.day = 1;
    record.hour = 10;
    record.minute = 39;
    record.second = 5;
    EXPECT_EQ(date_time_text(record), "2021/04/01-10:39:05");
}

TEST(BrosnelFileName, IsTheLastComponentAfterEitherSeparator) {
    EXPECT_EQ(file_name_of("/a/b/stray.txt"), "stray.txt");
    EXPECT_EQ(file_name_of("a\\b\\stray.txt"), "stray.txt");
    EXPECT_EQ(file_name_of("stray.txt"), "stray.txt");
    // A trailing separator leaves an empty name.
    EXPECT_EQ(file_name_of("dir/"), "");
}

TEST(BrosnelTabSplitter, KeepsInnerEmptyPiecesButNoTrailingOne) {
    EXPECT_EQ(split_tabs("a\t\tb"), (std::vector<std::string>{"a", "", "b"}));
    // A trailing tab adds no empty piece, but empty input still yields one empty piece.
    EXPECT_EQ(split_tabs("a\tb\t"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(split_tabs("abc"), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(split_tabs(""), (std::vector<std::string>{""}));
}

TEST(BrosnelNumberConversion, UsesTheLeadingNumericPrefix) {
    EXPECT_EQ(number("  12.5abc"), 12.5);
    EXPECT_EQ(number("abc"), 0.0);
    // Leading zeros are read as decimal, so "0123" gives 123.
    EXPECT_EQ(integer("0123"), 123);
    EXPECT_EQ(integer(" -7x"), -7);
    EXPECT_EQ(integer(""), 0);
    // A number too large for int saturates at 2147483647.
    EXPECT_EQ(integer("99999999999"), 2147483647);
}

} // namespace
} // namespace brosnel
