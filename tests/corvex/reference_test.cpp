// The profile reference: ids, names, parsing and the processing history.
#include "common/errors.h"
#include "corvex/reference.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvex {
namespace {

// Time in nanoseconds. The tests expect udt_str to render it as 20240315T093005.
constexpr TimeNs UDT = 1'710'495'005'000'000'000; // 2024-03-15T09:30:05Z

// The shared reference uses instrument 7, platform 42, site Hawaii and level L1B. The mode
// defaults to NRT, and the deployment is text or an integer.
Reference hawaii(std::string mode = "NRT", Deployment deployment = std::string()) {
    return Reference(7, 42, UDT, "Hawaii", "L1B", std::move(mode), std::move(deployment));
}

TEST(Reference, IdsAndNames) {
    std::vector<std::string> warnings;
    const auto collect = [&](const std::string& message) { warnings.push_back(message); };
    // An integer deployment of 3 is rendered as D03, which the directory name and deployment_uid
    // then use.
    const Reference ref = hawaii("NRT", std::int64_t{3});
    EXPECT_EQ(ref.instrument_str(), "0007");
    EXPECT_EQ(ref.platform_str(), "0042");
    EXPECT_EQ(ref.udt_str(), "20240315T093005");
    // A site longer than two characters is cut to its first two. The warning goes to the callback,
    // not to a throw.
    EXPECT_EQ(ref.site_code(collect), "HA");
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Site code is longer than 2 characters. Using first two characters."});
    // The profile uid is platform_instrument.udt.site. The id adds the level, and an NRT filename
    // adds the mode and the given extension (.nc by default).
    EXPECT_EQ(ref.profile_uid(), "0042_0007.20240315T093005.HA");
    EXPECT_EQ(ref.id(), "0042_0007.20240315T093005.HA.L1B");
    EXPECT_EQ(ref.get_filename(), "0042_0007.20240315T093005.HA.L1B.NRT.nc");
    EXPECT_EQ(ref.get_filename(".csv"), "0042_0007.20240315T093005.HA.L1B.NRT.csv");
    EXPECT_EQ(ref.deployment_str(), "D03");
    EXPECT_EQ(ref.get_dirname(), "0042.D03");
    EXPECT_EQ(ref.deployment_uid(), "0042.D03");
    EXPECT_EQ(ref.to_string(), ref.id());
    EXPECT_TRUE(ref.is_valid());

    // DM mode leaves the mode out of the filename. A text deployment goes into the directory name
    // unchanged.
    const Reference delayed = hawaii("DM", std::string("Leg-2"));
    EXPECT_EQ(delayed.get_filename(), "0042_0007.20240315T093005.HA.L1B.nc");
    EXPECT_EQ(delayed.get_dirname(), "0042.Leg-2");

    // FF mode drops the platform and the site, so only the instrument and udt are left.
    const Reference free_fall = hawaii("FF");
    EXPECT_EQ(free_fall.profile_uid(), "0007.20240315T093005");
    EXPECT_EQ(free_fall.id(), "0007.20240315T093005.L1B");

    Reference no_site = hawaii();
    // With an empty site, the site segment and its dot are left out.
    no_site.site.clear();
    EXPECT_EQ(no_site.profile_uid(), "0042_0007.20240315T093005");
}

TEST(Reference, WithoutUniqueTime) {
    Reference ref = hawaii();
    // With NAT as udt the reference is invalid and id() throws. to_string still works by putting
    // NO_UDT in place of the time, and it follows the FF layout too.
    ref.udt = NAT;
    EXPECT_FALSE(ref.is_valid());
    try {
        ref.id();
        FAIL() << "no error";
    } catch (const selkora::ValueError& error) {
        EXPECT_STREQ(error.what(), "No unique datetime (udt).");
    }
    EXPECT_EQ(ref.to_string(), "0042_0007.NO_UDT.L1B");
    ref.mode = "FF";
    EXPECT_EQ(ref.to_string(), "0007.NO_UDT.L1B");
}

TEST(Reference, LevelDescriptions) {
    // Any L0 sublevel maps to the L0 text and any L1 sublevel to the L1 text. L2 has its own text,
    // and anything else throws.
    const std::pair<const char*, const char*> cases[] = {
        {"L0A", "Level L0: Raw Corvex Measurements"},
        {"L0C", "Level L0: Raw Corvex Measurements"},
        {"L1A", "Level L1: Calibrated Corvex Measurements"},
        {"L1D", "Level L1: Calibrated Corvex Measurements"},
        {"L2", "Level 2: Products derived from Corvex Measurements"},
    };
    Reference ref = hawaii();
    for (const auto& [level, description] : cases) {
        ref.level = level;
        EXPECT_EQ(ref.level_description(), description);
    }
    ref.level = "L3";
    // The inner catch checks the message and then rethrows, so EXPECT_THROW checks the exception
    // type as well.
    EXPECT_THROW(
        {
            try {
                ref.level_description();
            } catch (const selkora::ValueError& error) {
                EXPECT_STREQ(error.what(), "Level L3 not supported.");
                throw;
            }
        },
        selkora::ValueError);
    EXPECT_TRUE(level_before("L1A", "L1B"));
    EXPECT_FALSE(level_before("L2", "L1B"));
}

TEST(Reference, ParsesIdsItWrites) {
    // parse_id reverses id(): the platform and instrument come back as numbers, and the udt comes
    // back as the same nanosecond value.
    const ParsedId parsed = Reference::parse_id("0042_0007.20240315T093005.HA.L1B");
    EXPECT_EQ(parsed.uid, (ProfileUid{42, 7, UDT, "HA"}));
    EXPECT_EQ(parsed.level, "L1B");
    // An id with no site segment parses with an empty site.
    EXPECT_EQ(Reference::parse_id("0042_0007.20240315T093005.L1A").uid,
              (ProfileUid{42, 7, UDT, ""}));
    // Free-fall ids carry the instrument alone: platform 0.
    const Reference free_fall = hawaii("FF");
    const ParsedId ff = Reference::parse_id(free_fall.id());
    // A free-fall id has no platform, so it parses as platform 0.
    EXPECT_EQ(ff.uid, (ProfileUid{0, 7, UDT, ""}));
    EXPECT_EQ(ff.level, "L1B");
}

TEST(Reference, RefusesIdsThatAreNotOnes) {
    // Each text breaks one rule: no udt, a bad trailing level, a non-digit instrument, a dashed
    // date, month 13, hour 25, an empty platform, or an extra segment. The message quotes the
    // input after a fixed prefix.
    for (const char* text :
         {"0042_0007", "0042_0007.20240315T093005.HA.X", "0042_x.20240315T093005",
          "0042_0007.2024-03-15", "0042_0007.20241315T093005", "0042_0007.20240315T253005",
          "_0007.20240315T093005", "0042_0007.20240315T093005.HA.L1B.more"}) {
        try {
            Reference::parse_profile_uid(text);
            ADD_FAILURE() << text;
        } catch (const selkora::ValueError& error) {
            EXPECT_EQ(std::string(error.what()), std::string("Invalid profile_uid: ") + text);
        }
    }
    EXPECT_THROW(Reference::parse_id("nodot"), selkora::ValueError);
}

TEST(Reference, HistoryLinesUnpack) {
    Reference ref = hawaii();
    // Each history line is date,user,program,JSON arguments. The date 12:00:00Z is 8995 s after
    // UDT, so it reads back as 1,710,504,000 s in nanoseconds.
    ref.history = "2024-03-15T12:00:00Z,ops,calibrate,{\"a\": 1}\n";
    // The appended arguments include a list item that contains a comma, "a,b". It must come back
    // intact, so the JSON field is not split on commas.
    ref.append_to_history("selkora-process", selkora::Map{{"crvx", selkora::Map{{"sn", 12}}},
                                                          {"files", selkora::List{"a,b", "c"}}});
    const auto entries = ref.unpack_history();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].date, 1'710'504'000'000'000'000);
    EXPECT_EQ(entries[0].user, "ops");
    EXPECT_EQ(entries[0].program, "calibrate");
    EXPECT_EQ(entries[0].arguments, selkora::Value(selkora::Map{{"a", 1}}));
    EXPECT_EQ(entries[1].program, "selkora-process");
    // The appended line fills in its own user and date.
    EXPECT_FALSE(entries[1].user.empty());
    EXPECT_NE(entries[1].date, NAT);
    EXPECT_EQ(entries[1].arguments.as_map().at("files"), selkora::Value(selkora::List{"a,b", "c"}));

    // These lines fail in three ways: a line with no arguments field, an unreadable date, and
    // broken JSON. Each makes the whole unpack throw.
    for (const char* bad : {"2024-03-15T12:00:00Z,ops,calibrate\n", "yesterday,ops,calibrate,{}\n",
                            "2024-03-15T12:00:00Z,ops,x,{oops\n"}) {
        ref.history = bad;
        EXPECT_THROW(ref.unpack_history(), selkora::ValueError) << bad;
    }
    // Blank lines are skipped, so a history that is only newlines unpacks to nothing.
    ref.history = "\n\n";
    EXPECT_TRUE(ref.unpack_history().empty());
}

TEST(Reference, SourceToMode) {
    // rudics is near-real-time and internal_memory is delayed mode. Any other source throws.
    EXPECT_EQ(Reference::source_to_mode("rudics"), "NRT");
    EXPECT_EQ(Reference::source_to_mode("internal_memory"), "DM");
    try {
        Reference::source_to_mode("usb");
        FAIL() << "no error";
    } catch (const selkora::ValueError& error) {
        EXPECT_STREQ(error.what(), "Unknown mode usb.");
    }
}

} // namespace
} // namespace corvex
