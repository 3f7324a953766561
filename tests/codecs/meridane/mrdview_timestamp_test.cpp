// The 7-byte timestamp of MrdView raw files.
#include "codecs/meridane/mrdview_timestamp.h"

#include "common/utc_time.h"

#include <gtest/gtest.h>

#include <string>

namespace meridane {
namespace {

// Packs a day-of-year date such as 2021091 into 3 big-endian bytes and an HHMMSSmmm time into 4
// bytes. Casting through unsigned long turns -1 into four 0xff bytes.
std::string bytes_of(unsigned date, long time) {
    std::string b;
    b += static_cast<char>(date >> 16);
    b += static_cast<char>(date >> 8);
    b += static_cast<char>(date);
    for (int shift = 24; shift >= 0; shift -= 8)
        b += static_cast<char>(static_cast<unsigned long>(time) >> shift);
    return b;
}

// 10203456 has only eight digits and reads as 01:02:03.456 on day 91 of 2021, which is April 1.
TEST(MrdViewTimestamp, EightDigitTimeBeforeTenOClockReadsCorrectly) {
    const auto seconds = decode_mrdview_timestamp(bytes_of(2021091, 10203456));
    ASSERT_TRUE(seconds);
    EXPECT_EQ(selkora::format_utc_millis(*seconds), "2021/04/01 01:02:03.456");
}

TEST(MrdViewTimestamp, WritingThenReadingKeepsTheMillisecond) {
    // 1710495005.129 is held as 1710495005.1289997: the stamp and the time text both say .129
    for (const double t :
         {1617238923.456, 1704067199.999, 951782400.0 /* 2000-02-29 */, 1710495005.129}) {
        const MrdViewTimestamp written = encode_mrdview_timestamp(t);
        const auto read = decode_mrdview_timestamp(
            std::string_view(reinterpret_cast<const char*>(written.data()), written.size()));
        ASSERT_TRUE(read);
        EXPECT_EQ(selkora::format_utc_millis(*read), selkora::format_utc_millis(t));
    }
    EXPECT_EQ(encode_mrdview_timestamp(1617238923.4569),
              (MrdViewTimestamp{0x1e, 0xd6, 0xe3, 0x00, 0x9b, 0xb1, 0x40}))
        << "2021091 and 10203456, milliseconds truncated";
}

// The decoder rejects day 0, day 366 outside leap years, hour 24, and minute 60 or 61 (126000000
// is 12:60 and 16100000 is 01:61). It also rejects values above nine digits and negative values.
// The final check shows 23:59:59.999 on day 366 of 2020 is accepted.
TEST(MrdViewTimestamp, ImpossibleDatesAndTimesAreRejected) {
    const std::pair<unsigned, long> impossible[] = {
        {2021366, 10203456}, // 2021 is not a leap year
        {2021000, 10203456},   {0, 0},        {2021091, 240000000}, {2021091, 126000000},
        {2021091, 1000000000}, {2021091, -1}, {2021091, 16100000}};
    for (const auto& [date, time] : impossible)
        EXPECT_FALSE(decode_mrdview_timestamp(bytes_of(date, time))) << date << " " << time;
    EXPECT_TRUE(decode_mrdview_timestamp(bytes_of(2020366, 235959999)));
}

} // namespace
} // namespace meridane
