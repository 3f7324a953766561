// Light minus dark against numpy/pandas results (tests/fixtures/corvex/make_fixtures.py).
#include "corvex/dark_correction.h"

#include "common/errors.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

namespace corvex {
namespace {

using namespace corvex::testing;

// Rows are appended and filled first; DATETIME and INTTIME_LU are then inserted at positions 0 and
// 1 ahead of the spectra.
FrameTable table_of(const selkora::Value& times, const selkora::Value& inttimes,
                    const selkora::Value& spectra, bool integer_counts = true) {
    FrameTable t;
    t.spectral_group = "LU";
    for (std::int64_t c = 0; c < 3; ++c)
        t.channels.push_back(c);
    t.integer_counts = integer_counts;
    const auto& rows = spectra.as_list();
    for (std::size_t r = 0; r < rows.size(); ++r) {
        t.append_row();
        for (std::size_t c = 0; c < 3; ++c)
            t.row(r)[c] = rows[r].as_list()[c].as_double();
    }
    t.insert_column(0, "DATETIME", ColumnType::Time).ints = selkora::to_int_list(times);
    t.insert_column(1, "INTTIME_LU", ColumnType::Integer).ints = selkora::to_int_list(inttimes);
    return t;
}

// A light definition of three OPTIC3 channels whose a0 is the manufacturer's dark.
meridane::Instrument definitions_with_dark(const selkora::Value& a0) {
    meridane::Parser p;
    p.frame_header = "MRDYLZ1001";
    p.variable_frame_length = true;
    for (int c = 0; c < 3; ++c) {
        p.field_separator.emplace_back(",");
        // Each channel's coefficient list starts with its own a0 from the fixture, so the fallback
        // dark differs per channel.
        p.add_field("LU", std::to_string(c), "", std::nullopt, "AI", "OPTIC3",
                    {a0.as_list()[static_cast<std::size_t>(c)].as_double(), 2.0, 1.0, 0.128});
    }
    p.complete();
    meridane::Instrument codec;
    codec.register_parser(p);
    return codec;
}

// Parses the golden file once per object; tables() builds fresh light and dark tables on each
// call, so cases share no input.
struct Golden {
    selkora::Map g = fixture_json("dark_golden.json");
    FrameTables tables() const {
        FrameTables t;
        t["MRDYLZ1001"] = table_of(g.at("light_t"), g.at("light_it"), g.at("light"));
        t["MRDYDZ1001"] = table_of(g.at("dark_t"), g.at("dark_it"), g.at("dark"));
        return t;
    }
};

void expect_rows(const FrameTable& table, const selkora::Value& expected, const std::string& what) {
    const auto& rows = expected.as_list();
    ASSERT_EQ(table.rows(), rows.size()) << what;
    // A tolerance of 1e-9 covers rounding differences from the reference results.
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 3; ++c)
            EXPECT_NEAR(table.row(r)[c], rows[r].as_list()[c].as_double(), 1e-9)
                << what << " row " << r << " channel " << c;
}

TEST(LightMinusDark, EveryMethodMatchesTheReference) {
    const Golden golden;
    for (const auto& item : golden.g.at("cases").as_list()) {
        const auto& c = item.as_map();
        const std::string method = c.at("method").as_text();
        // A new codec per case, since the computation adds an MRDYCZ1001 calibration to it.
        auto codec = definitions_with_dark(golden.g.at("a0"));
        std::vector<std::string> warnings;
        const auto result = compute_light_minus_dark_static(
            golden.tables(), static_cast<int>(c.at("window").as_int()), method, &codec,
            [&](const std::string& w) { warnings.push_back(w); });
        const FrameTable* lmd = result.find("MRDYCZ1001");
        ASSERT_TRUE(lmd) << method;
        expect_rows(*lmd, c.at("expected"), method + " window " + c.at("window").to_text());
        // Light at 128 ms has no dark: the manufacturer's dark, with a warning naming it.
        const std::string forced =
            "Compute LMD: HEAD=1001 INTTIME=0.128s #DARK=0 -> DEFAULT TO MANUFACTURER";
        const bool warned = std::find(warnings.begin(), warnings.end(), forced) != warnings.end();
        EXPECT_EQ(warned, method != "zero" && method != "manufacturer") << method;
        // An even window of 4 becomes 5, and that notice is the first warning.
        if (c.at("window").as_int() == 4) {
            EXPECT_EQ(warnings.front(), "dark_smooth_window is incremented by 1 to be odd to "
                                        "keep rolling window centered.");
        }
        ASSERT_TRUE(codec.cal().find("MRDYCZ1001"));
        // The added calibration's first coefficient set is all zeros.
        EXPECT_EQ((*codec.cal().find("MRDYCZ1001")->core_cal_coefs)[0],
                  (std::vector<double>{0, 0, 0}));
    }
}

TEST(LightMinusDark, NewestFirstDarksGiveTheSameResult) {
    const Golden golden;
    FrameTables tables = golden.tables();
    const FrameTable& dark = *tables.find("MRDYDZ1001");
    // The six darks in reverse order must give the second case's expected rows.
    std::vector<std::size_t> reversed{5, 4, 3, 2, 1, 0};
    tables["MRDYDZ1001"] = dark.select_rows(reversed);
    auto codec = definitions_with_dark(golden.g.at("a0"));
    const auto result = compute_light_minus_dark_static(tables, 3, "interpolate", &codec,
                                                        [](const std::string&) {});
    expect_rows(*result.find("MRDYCZ1001"),
                golden.g.at("cases").as_list()[1].as_map().at("expected"), "newest first");
}

TEST(LightMinusDark, CountsBelowTheirDarkGoNegativeAndStayIntegers) {
    FrameTables tables;
    tables["MRDXLZ0007"] =
        table_of(selkora::List{1}, selkora::List{64}, selkora::List{selkora::List{5, 65535, 0}});
    tables["MRDXDZ0007"] =
        table_of(selkora::List{2}, selkora::List{64}, selkora::List{selkora::List{10, 1, 3}});
    // 5 − 10 gives −5 and 65535 − 1 gives 65534: no clamping at zero, counts stay integers, and
    // the result keeps light and dark beside the MRDXCZ0007 table.
    const auto result = compute_light_minus_dark_static(tables);
    const FrameTable& lmd = *result.find("MRDXCZ0007");
    EXPECT_EQ(std::vector<double>(lmd.row(0).begin(), lmd.row(0).end()),
              (std::vector<double>{-5, 65534, -3}));
    EXPECT_TRUE(lmd.integer_counts);
    EXPECT_EQ(result.size(), 3u);
}

TEST(LightMinusDark, RefusesIncompleteInputsAndLeavesThemUnchanged) {
    const Golden golden;
    const auto message = [](const FrameTables& tables, const std::string& method,
                            meridane::Instrument* codec = nullptr) -> std::string {
        try {
            compute_light_minus_dark_static(tables, 5, method, codec);
        } catch (const selkora::ValueError& e) {
            return e.what();
        }
        return "no error";
    };
    FrameTables dark_only;
    dark_only["MRDYDZ1001"] = *golden.tables().find("MRDYDZ1001");
    EXPECT_EQ(message(dark_only, "mean"), "Must provide both light data frames.");
    FrameTables both = golden.tables();
    // An existing result table beside light and dark is refused.
    both["MRDYCZ1001"] = *both.find("MRDYLZ1001");
    EXPECT_EQ(message(both, "mean"),
              "Must not provide light+dark and lmd data frames simultaneously.");
    EXPECT_EQ(message(golden.tables(), "manufacturer"),
              "dark_method manufacturer requires calibration. Run from Corvex object.");
    EXPECT_EQ(message(golden.tables(), "spline"), "Dark method spline not supported.");
    meridane::Instrument empty;
    // A codec without the light calibration is refused by name and gains no calibration.
    EXPECT_EQ(message(golden.tables(), "mean", &empty), "Missing calibration MRDYLZ1001");
    EXPECT_TRUE(empty.cal().empty());
}

} // namespace
} // namespace corvex
