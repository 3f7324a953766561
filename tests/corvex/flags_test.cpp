// Quality flags and integrity words: bits, verdicts, CF attributes and the integrity computed
// from frame tables.
#include "common/errors.h"
#include "corvex/flags.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvex {
namespace {

using Strings = std::vector<std::string>;

// Collects warning texts through a handler that captures this, so the object must outlive every
// use of the handler.
struct Collected {
    Strings messages;
    WarningHandler handler() {
        return [this](const std::string& message) { messages.push_back(message); };
    }
};

TEST(SampleFlag, MasksMeaningsAndActiveFlags) {
    // The masks are single bits 1 to 64, and the valid range runs up to their sum, 127.
    EXPECT_EQ(SampleFlag::flag_masks(), (std::vector<std::int8_t>{1, 2, 4, 8, 16, 32, 64}));
    EXPECT_EQ(SampleFlag::flag_meanings(), "pres tilt shade lu_saturated stats "
                                           "organelli16_questionable organelli16_bad");
    EXPECT_EQ(SampleFlag::valid_range(), (std::pair<std::int8_t, std::int8_t>{0, 127}));
    // 24 = 8 + 16, so the names of those two bits come back in mask order.
    EXPECT_EQ(SampleFlag::active_flags_str(24), (Strings{"lu_saturated", "stats"}));
    EXPECT_EQ(SampleFlag::active_flags_str(0), Strings{});
}

// Each flag belongs to categories that decide the three verdicts. For example, 2056 = 2048 + 8
// sets HIGH_CHL and NO_TS.
TEST(ProfileFlags, VerdictsFollowTheCategoriesOfTheSetFlags) {
    struct Case {
        ProfileFlags flags;
        std::uint32_t word;
        const char* sys;
        const char* obs;
        const char* svc;
    };
    const Case cases[] = {
        {{}, 0, "GOOD", "GOOD", "GOOD"},
        {{"NO_TS", "HIGH_CHL"}, 2056, "BAD", "GOOD", "BAD"},
        {{"FAILED_WEI_QA_TEST"}, 256, "GOOD", "QUESTIONABLE", "BAD"},
        {{"KL_FIT_FAILED", "LOW_LW"}, 32 + 16384, "QUESTIONABLE", "GOOD", "GOOD"},
        {{"NIGHTTIME", "LOW_QWIP_SCORE"}, (1u << 20) + (1u << 17), "GOOD", "BAD", "BAD"},
    };
    for (const auto& c : cases) {
        Collected warnings;
        EXPECT_EQ(c.flags.to_int(), c.word);
        EXPECT_EQ(c.flags.sys_health(), c.sys);
        EXPECT_EQ(c.flags.obs_quality(), c.obs);
        // svc_quality reports one deprecation warning per call, which is why a fresh collector is
        // made per case.
        EXPECT_EQ(c.flags.svc_quality(warnings.handler()), c.svc);
        EXPECT_EQ(warnings.messages,
                  Strings{"svc_quality is deprecated. Use obs_quality instead."});
    }
}

TEST(ProfileFlags, SetFromIntAddsKnownBitsOnly) {
    ProfileFlags flags;
    flags.set_from_int(2056);
    // 2056 sets the bits for 2048 and 8. The names come out alphabetically, not in bit order.
    EXPECT_EQ(Strings(flags.begin(), flags.end()), (Strings{"HIGH_CHL", "NO_TS"}));
    ProfileFlags unused_bits;
    // Bits 0, 19 and 31 name no flag, so nothing is added and the set converts to false.
    unused_bits.set_from_int(1u | (1u << 19) | (1u << 31));
    EXPECT_FALSE(unused_bits);
    ProfileFlags kept{"NIGHTTIME"};
    // set_from_int adds to the flags already held and does not clear them first.
    kept.set_from_int(8);
    EXPECT_EQ(kept.to_int(), (1u << 20) + 8);
}

TEST(ProfileFlags, TextIsThe32BitWordMostSignificantFirst) {
    const ProfileFlags flags{"NO_TS", "HIGH_CHL"};
    // 2056 sets bits 11 and 3, which appear as the 21st and 29th characters from the left.
    EXPECT_EQ(flags.to_string(), "00000000000000000000100000001000");
    EXPECT_EQ(ProfileFlags{}.to_string(), std::string(32, '0'));
}

TEST(ProfileFlags, SetOperationsAndUnknownNames) {
    ProfileFlags flags{"NO_TS"};
    EXPECT_TRUE(flags.contains("NO_TS"));
    EXPECT_TRUE(flags.any({"HIGH_CHL", "NO_TS"}));
    EXPECT_FALSE(flags.any({"HIGH_CHL"}));
    flags.remove("NO_TS");
    EXPECT_FALSE(flags);
    // Removing a name that is not present throws.
    EXPECT_THROW(flags.remove("NO_TS"), selkora::ValueError);

    // add accepts any name; unknown ones surface only through check_missing and to_int.
    flags.add("NOT_A_FLAG");
    flags.add("NO_GPS_FIX");
    Collected warnings;
    EXPECT_FALSE(flags.check_missing(warnings.handler()));
    EXPECT_EQ(warnings.messages, Strings{"Missing flag(s): NOT_A_FLAG"});
    EXPECT_THROW(flags.to_int(), selkora::ValueError);
    EXPECT_TRUE(ProfileFlags{"NO_GPS_FIX"}.check_missing(warnings.handler()));
}

TEST(ProfileFlags, CfAttributes) {
    const auto masks = ProfileFlags::flag_masks();
    ASSERT_EQ(masks.size(), 26u);
    EXPECT_EQ(masks.front(), 2u);
    EXPECT_EQ(masks.back(), 1u << 27);
    std::uint32_t sum = 0;
    for (const auto mask : masks)
        sum += mask;
    EXPECT_EQ(ProfileFlags::valid_range(), (std::pair<std::uint32_t, std::uint32_t>{0, sum}));
    const std::string meanings = ProfileFlags::flag_meanings();
    EXPECT_EQ(meanings.rfind("missing_cal no_gps_fix no_ts ", 0), 0u);
    // The meanings text ends with a space after the last name.
    EXPECT_EQ(meanings.substr(meanings.size() - 17), " few_surf_es_obs ");
}

TEST(VelmarIntegrity, MessageWordLowLogWordHigh) {
    const VelmarIntegrity integrity(3, 1);
    // The log word goes in the high half: 1 × 65536 + 3 = 65539.
    EXPECT_EQ(integrity.value(), 65539u);
    // Message bits 0 and 1 are listed first, then log bit 0. The two halves share meanings, so
    // "incomplete_file" appears twice.
    EXPECT_EQ(integrity.active_flags_str(),
              (Strings{"incomplete_file", "platform_id_not_matching", "incomplete_file"}));
    EXPECT_EQ(VelmarIntegrity::from_value(65539), integrity);
    EXPECT_EQ(VelmarIntegrity::flag_masks().size(), 14u);
    // There are nine message bits and five log bits, 14 in all, and the range ends at their sum.
    EXPECT_EQ(VelmarIntegrity::valid_range().second, 0x1FFu + 0x1F0000u);
    EXPECT_EQ(VelmarIntegrity::flag_meanings_list().size(), 14u);
}

// Each half must fit in 0 to 65535; a negative or larger value throws instead of spilling into the
// other half.
TEST(VelmarIntegrity, RefusesWordsThatWouldWrapAround) {
    for (const auto& [message, log] :
         {std::pair<std::int64_t, std::int64_t>{65536, 0}, {0, 65536}, {-1, 0}, {0, -1}})
        EXPECT_THROW(VelmarIntegrity(message, log), selkora::ValueError) << message << " " << log;
    EXPECT_EQ(VelmarIntegrity(65535, 65535).value(), 0xFFFFFFFFu);
}

TEST(CorvexIntegrity, ValueRangeAndMeanings) {
    EXPECT_THROW(CorvexIntegrity(std::int64_t{-1}), selkora::ValueError);
    // Words must lie between 0 and 2^32 - 1.
    EXPECT_THROW(CorvexIntegrity(std::int64_t{4294967296}), selkora::ValueError);
    EXPECT_EQ(CorvexIntegrity(std::int64_t{4294967295}).value(), 4294967295u);
    // 8 is bit 3 and 65536 is bit 16; both come back as readable sentences.
    EXPECT_EQ(CorvexIntegrity(std::int64_t{8 + 65536}).active_flags_str(),
              (Strings{"no Es/Ed data", "no samples below 50 dBar"}));
    const std::string meanings = CorvexIntegrity::flag_meanings();
    EXPECT_NE(meanings.find("missing_frames no_lu_data_from_one_head no_lu_data no_es_ed_data "),
              std::string::npos);
    EXPECT_NE(meanings.find("no_samples_below_50_dbar"), std::string::npos);
    // The CF meanings are the readable texts in lower case with separators turned into
    // underscores, so "no Es/Ed data" becomes no_es_ed_data.
    EXPECT_EQ(meanings.find('/'), std::string::npos);
    EXPECT_EQ(CorvexIntegrity::flag_meanings_list()[3], "no Es/Ed data");
    // There are eight low bits and six high bits.
    EXPECT_EQ(CorvexIntegrity::valid_range().second, 0xFFu + 0x3F0000u);
}

// Frame tables of a complete profile: Lu heads newest first (SAMPLE n ... 1), the mast sensor
// oldest first (FRAME_COUNTER 0 ... n-1), times in 2024.
constexpr TimeNs T0 = 1'710'495'005'000'000'000; // 2024-03-15T09:30:05Z
constexpr TimeNs SECOND = 1'000'000'000;

FrameTable lu_table(std::size_t rows, double deepest_dbar = 100) {
    FrameTable table;
    auto& sample = table.insert_column(0, "SAMPLE", ColumnType::Integer);
    auto& time = table.insert_column(1, "DATETIME", ColumnType::Time);
    auto& pres = table.insert_column(2, "PRES", ColumnType::Double);
    (void)sample, (void)time, (void)pres;
    for (std::size_t r = 0; r < rows; ++r) {
        table.append_row();
        table.auxiliary[0].ints[r] = static_cast<std::int64_t>(rows - r);
        table.auxiliary[1].ints[r] = T0 + static_cast<TimeNs>(rows - r) * SECOND;
        // Newest first: from the surface down to the deepest; counts of 0.0001 dbar.
        table.auxiliary[2].doubles[r] =
            deepest_dbar * static_cast<double>(r + 1) / static_cast<double>(rows) * 1e4;
    }
    return table;
}

// FRAME_COUNTER runs 0 to n-1, and times rise by one second per row.
FrameTable es_table(std::size_t rows) {
    FrameTable table;
    table.insert_column(0, "FRAME_COUNTER", ColumnType::Integer);
    table.insert_column(1, "DATETIME", ColumnType::Time);
    for (std::size_t r = 0; r < rows; ++r) {
        table.append_row();
        table.auxiliary[0].ints[r] = static_cast<std::int64_t>(r);
        table.auxiliary[1].ints[r] = T0 + static_cast<TimeNs>(r) * SECOND;
    }
    return table;
}

// The default profile has 150 Lu rows per head and 40 Es/Ed rows, inside the shape bounds tested
// below.
FrameTables profile(bool port = true, bool starboard = true, bool mast = true) {
    FrameTables tables;
    if (port)
        tables["prt"] = lu_table(150);
    if (starboard)
        tables["stb"] = lu_table(150);
    if (mast)
        tables["crn"] = es_table(40);
    return tables;
}

TEST(CorvexIntegrity, HeadsPresentAndMissing) {
    EXPECT_EQ(CorvexIntegrity::compute(profile()), 0u);
    // Without the mast table only bit 3, no Es/Ed data, is set.
    EXPECT_EQ(CorvexIntegrity::compute(profile(true, true, false)), 8u);
    // One Lu head missing is bit 1 (2), added to the missing Es/Ed bit.
    EXPECT_EQ(CorvexIntegrity::compute(profile(true, false, false)), 2u + 8u);
    // Both Lu heads missing is bit 2 (4) alone, without bit 1.
    EXPECT_EQ(CorvexIntegrity::compute(profile(false, false, true)), 4u);
    // Frame-header keys name heads too: "Z" sixth for Lu, "DI4" fourth to sixth for Es/Ed.
    FrameTables headers;
    // The keys are recognised by their characters, so these three stand for two Lu heads and one
    // Es/Ed head.
    headers["MRDXCZ1001"] = lu_table(150);
    headers["MRDYCZ1002"] = lu_table(150);
    headers["MRDDI40042"] = es_table(40);
    EXPECT_EQ(CorvexIntegrity(headers).value(), 0u);
    // Empty tables count as absent heads.
    FrameTables empty = profile();
    empty["stb"] = FrameTable{};
    // An emptied starboard table gives the same word as a missing one-head Lu.
    EXPECT_EQ(CorvexIntegrity::compute(empty), 2u);
}

TEST(CorvexIntegrity, FramesOrderKeysAndClock) {
    struct Case {
        const char* name;
        void (*damage)(FrameTables&);
        std::uint32_t word;
    };
    // Each case damages one copy of the complete profile. Bit 1 is missing frames, 16 is time
    // order, 32 is a missing key column and 128 is the clock.
    const Case cases[] = {
        {"lu sample gap", [](FrameTables& t) { t["prt"].auxiliary[0].ints[5] += 1; }, 1},
        {"lu sample does not end at 1",
         [](FrameTables& t) {
             // Shifting every sample by one keeps the sequence gap-free, but it ends at 2, and
             // that also counts as missing frames.
             for (auto& s : t["prt"].auxiliary[0].ints)
                 s += 1;
         },
         1},
        {"es counter gap", [](FrameTables& t) { t["crn"].auxiliary[0].ints[3] = 7; }, 1},
        {"es counter not from 0",
         [](FrameTables& t) {
             // Likewise, a counter that starts at 1 counts as missing frames.
             for (auto& s : t["crn"].auxiliary[0].ints)
                 s += 1;
         },
         1},
        {"lu time increases",
         [](FrameTables& t) { t["stb"].auxiliary[1].ints[10] = T0 + 1000 * SECOND; }, 16},
        {"es time decreases", [](FrameTables& t) { t["crn"].auxiliary[1].ints[10] = T0; }, 16},
        // An out-of-order mast sensor with missing frames reports the frames only.
        {"es gap hides order",
         [](FrameTables& t) {
             // Row 10 also breaks time order, but only bit 1 is expected, so order is not judged
             // when frames are missing.
             t["crn"].auxiliary[1].ints[10] = T0;
             t["crn"].auxiliary[0].ints[3] = 7;
         },
         1},
        {"not-a-time rows are not compared",
         [](FrameTables& t) { t["prt"].auxiliary[1].ints[10] = NAT; }, 0},
        {"lu without any time column", [](FrameTables& t) { t["prt"].remove_column("DATETIME"); },
         32},
        {"lu without SAMPLE", [](FrameTables& t) { t["prt"].remove_column("SAMPLE"); }, 32},
        {"es without FRAME_COUNTER",
         [](FrameTables& t) { t["crn"].remove_column("FRAME_COUNTER"); }, 32},
        {"clock in 1970",
         [](FrameTables& t) {
             for (auto& time : t["crn"].auxiliary[1].ints)
                 time -= T0 - 7200 * SECOND;
         },
         128},
    };
    // Each case starts from a fresh profile, so damages never add up.
    for (const auto& c : cases) {
        FrameTables tables = profile();
        c.damage(tables);
        EXPECT_EQ(CorvexIntegrity::compute(tables), c.word) << c.name;
    }
}

// Lu order from the instrument's date and decimal-hour fields compares (date, time) pairs.
TEST(CorvexIntegrity, LuOrderFromDateAndTimeFieldsAcrossMidnight) {
    FrameTables tables = profile();
    FrameTable& prt = tables["prt"];
    prt.remove_column("DATETIME");
    auto& date = prt.insert_column(1, "DATEFIELD", ColumnType::Double);
    auto& time = prt.insert_column(2, "TIMEFIELD", ColumnType::Double);
    // Newest first: 2024076 00:00:30 back to 2024075 23:58:00.
    for (std::size_t r = 0; r < prt.rows(); ++r) {
        // Rows 0 to 30 fall on the later day at 30 down to 0 seconds, and later rows on the
        // earlier day just before 24 h. Comparing times alone would see a jump across midnight.
        const double seconds = 30.0 - static_cast<double>(r);
        date.doubles[r] = seconds >= 0 ? 2024076 : 2024075;
        time.doubles[r] = seconds >= 0 ? seconds / 3600 : 24 + seconds / 3600;
    }
    EXPECT_EQ(CorvexIntegrity::compute(tables), 0u);
    // Swapping rows 3 and 4 makes 26 s follow 27 s going down the newest-first table, so time
    // rises and bit 16 is set.
    std::swap(time.doubles[3], time.doubles[4]);
    EXPECT_EQ(CorvexIntegrity::compute(tables), 16u);
}

TEST(CorvexIntegrity, ClockFromSecondCountersIsJudgedInUtc) {
    // 7200 s after 1970 is 1970 in UTC, whatever the machine's time zone says.
    for (const char* key : {"TIME_SEC", "TIMER"}) {
        // Both second counters start at 7200 s after the epoch, and the TIME_SEC case also adds a
        // microsecond column.
        FrameTables tables = profile();
        FrameTable& crn = tables["crn"];
        crn.remove_column("DATETIME");
        auto& seconds = crn.insert_column(1, key, ColumnType::Double);
        for (std::size_t r = 0; r < crn.rows(); ++r)
            seconds.doubles[r] = 7200 + static_cast<double>(r);
        if (std::string(key) == "TIME_SEC")
            crn.insert_column(2, "TIME_USEC", ColumnType::Double);
        EXPECT_EQ(CorvexIntegrity::compute(tables), 128u) << key;
    }
    // A date field in the epoch year, next to a TIMER column, also gets the clock bit.
    FrameTables tables = profile();
    auto& date = tables["crn"].insert_column(0, "DATEFIELD", ColumnType::Double);
    tables["crn"].remove_column("DATETIME");
    tables["crn"].insert_column(1, "TIMER", ColumnType::Double);
    for (auto& d : date.doubles)
        d = 1970001;
    EXPECT_EQ(CorvexIntegrity::compute(tables), 128u);
}

TEST(CorvexIntegrity, ProfileShape) {
    // With the shape test the complete profile still gives 0, since its heads reach 100 dbar,
    // start near the surface and have 150 and 40 rows.
    EXPECT_EQ(CorvexIntegrity::compute(profile(), true), 0u);
    struct Case {
        const char* name;
        FrameTables tables;
        std::uint32_t word;
    };
    // Heads reaching 40 and 50 dbar fail, so a head must go strictly deeper than 50 dbar.
    auto shallow = profile();
    shallow["prt"] = lu_table(150, 40);
    shallow["stb"] = lu_table(150, 50);
    auto one_deep_head = profile();
    one_deep_head["prt"] = lu_table(150, 40);
    auto stuck_deep = profile();
    // 300000 counts is 30 dbar for every port row, and starboard never reads under 12 dbar, so
    // neither head starts near the surface.
    for (auto& pres : stuck_deep["prt"].auxiliary[2].doubles)
        pres = 300000;
    for (auto& pres : stuck_deep["stb"].auxiliary[2].doubles)
        pres = std::max(pres, 120000.0);
    auto short_es = profile();
    short_es["crn"] = es_table(30);
    auto long_es = profile();
    long_es["crn"] = es_table(61);
    auto bounds_es = profile();
    bounds_es["crn"] = es_table(35);
    auto one_short = profile();
    one_short["prt"] = lu_table(139);
    auto two_short = profile();
    two_short["prt"] = lu_table(100);
    two_short["stb"] = lu_table(12);
    auto few_rows = profile();
    few_rows["stb"] = lu_table(5, 10);
    // Es/Ed rows of 35 and 40 pass while 30 and 61 fail. 139 Lu rows already count as short, and
    // two short heads give bit 19 alone, without bit 18.
    const Case cases[] = {
        {"no Lu head deeper than 50 dbar", shallow, 65536},
        {"one deep head is enough", one_deep_head, 0},
        {"no head near the surface in its first rows", stuck_deep, 131072},
        {"Es/Ed head of 30 rows", short_es, 1048576},
        {"Es/Ed head of 61 rows", long_es, 2097152},
        {"Es/Ed head of 35 rows", bounds_es, 0},
        {"one short Lu head", one_short, 262144},
        {"two short Lu heads", two_short, 524288},
        // Fewer than ten rows: all of them are the first ten.
        {"five rows near the surface", few_rows, 262144},
    };
    // The second argument turns on the shape checks, and without it these tables give 0.
    for (const auto& c : cases)
        EXPECT_EQ(CorvexIntegrity::compute(c.tables, true), c.word) << c.name;
    // Without the shape test none of this counts.
    EXPECT_EQ(CorvexIntegrity::compute(long_es), 0u);
}

} // namespace
} // namespace corvex
