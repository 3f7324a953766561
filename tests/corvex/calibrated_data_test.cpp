// Calibrated data containers from frame tables: the uncertainties against the numpy values of
// tests/fixtures/corvex/radiometry/make_radiometry_fixtures.py, and the instrument a
// container's history names.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/corvex_data.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <cmath>

namespace corvex {
namespace {

using namespace corvex::testing;

const std::filesystem::path RADIOMETRY = FIXTURES / "radiometry";
// ANC points at the resources' anc folder, two levels above the fixtures folder.
const std::filesystem::path ANC =
    std::filesystem::path(SELKORA_FIXTURES) / ".." / ".." / "resources" / "anc";

// Reads each entry with as_double; unlike the numerics helper, it gives null entries no special
// handling.
std::vector<double> numbers(const selkora::Value& list) {
    std::vector<double> out;
    for (const auto& v : list.as_list())
        out.push_back(v.as_double());
    return out;
}

// A calibrated table of `group` on the given wavelengths holding the given rows.
FrameTable calibrated(const std::string& group, const std::vector<double>& wavelengths,
                      const std::vector<std::vector<double>>& rows) {
    FrameTable t;
    t.spectral_group = group;
    // Each wavelength becomes one channel. A row's values are copied from its start, so a row may
    // not hold more values than row(r) has room for.
    for (const double w : wavelengths)
        t.channels.push_back(w);
    for (const auto& values : rows) {
        const std::size_t r = t.append_row();
        std::copy(values.begin(), values.end(), t.row(r).begin());
    }
    return t;
}

TEST(CalibrationUncertainties, AreTheMagnitudeOfEachValueTimesTheRelativeUncertainty) {
    const selkora::Map g = fixture_json("radiometry/radiometry_golden.json");
    const auto& cal = g.at("calibrate").as_map();
    const auto& unc = g.at("uncertainties").as_map();
    CorvexData data{Reference()};
    const auto lu = cal.at("lu").as_list();
    // Two LU rows and one ED row come from the golden calibrate section, each group on its own
    // wavelength grid.
    data.prt = calibrated("LU", numbers(cal.at("wavelength")), {numbers(lu[0]), numbers(lu[1])});
    data.crn = calibrated("ED", numbers(cal.at("ed_wavelength")), {numbers(cal.at("ed"))});
    CalibrationUncertaintyOptions options;
    options.anc = ANC;
    // Adds the _UNC spectra to the tables, reading its own tables from options.anc.
    Corvex::append_calibration_uncertainties(data, options);

    const auto expected = unc.at("lu_unc").as_list();
    // LU_UNC is stored flat, row by row, so value c of row r sits at r * channels + c.
    const SpectralValues* lu_unc = data.prt.find_spectra("LU_UNC");
    ASSERT_TRUE(lu_unc);
    for (std::size_t r = 0; r < 2; ++r) {
        const auto e = numbers(expected[r]);
        for (std::size_t c = 0; c < e.size(); ++c)
            ASSERT_NEAR((*lu_unc)[r * e.size() + c], e[c], 1e-12 * std::max(1.0, e[c]))
                << "row " << r << " channel " << c;
    }
    // The second row goes below zero; its uncertainty does not.
    EXPECT_LT(*std::min_element(data.prt.row(1).begin(), data.prt.row(1).end()), 0.0);
    EXPECT_GE(*std::min_element(lu_unc->begin(), lu_unc->end()), 0.0);
    const SpectralValues* ed_unc = data.crn.find_spectra("ED_UNC");
    ASSERT_TRUE(ed_unc);
    const auto e = numbers(unc.at("ed_unc"));
    for (std::size_t c = 0; c < e.size(); ++c)
        EXPECT_NEAR((*ed_unc)[c], e[c], 1e-12 * std::max(1.0, e[c]));
    // No stb table was given, and none is created.
    EXPECT_TRUE(data.stb.empty());
}

TEST(CalibrationUncertainties, MissingTablesAreAFileError) {
    CorvexData data{Reference()};
    data.prt = calibrated("LU", {400, 500}, {{1, 2}});
    CalibrationUncertaintyOptions options;
    options.anc = "/nonexistent";
    EXPECT_THROW(Corvex::append_calibration_uncertainties(data, options), selkora::IoError);
}

TEST(Calibrate, GivesCalibratedDataWithAnEmptyReference) {
    Corvex corvex = Corvex::from_cal_properties(RADIOMETRY / "cal", true);
    auto [tables, meta] = Corvex::read_rudics(RADIOMETRY / "rudics.bin");
    const CorvexData data = corvex.calibrate(std::move(tables));
    // The keys come in the order prt, stb, crn.
    EXPECT_EQ(data.keys(), (std::vector<std::string>{"prt", "stb", "crn"}));
    EXPECT_EQ(data.ref, Reference());
    EXPECT_EQ(data.crn.spectral_group, "ED");
}

TEST(FromDataHistory, RebuildsTheInstrumentOfTheFirstHistoryEntry) {
    Corvex original = Corvex::from_cal_properties(RADIOMETRY / "cal");
    // A changed pres_tare checks that non-default parameters also survive the trip through the
    // history.
    original.pres_tare = 0.75;
    CorvexData data{Reference()};
    data.ref.append_to_history("selkora-process",
                               selkora::Map{{"crvx", original.get_parameters()}, {"ssl", "none"}});
    // Only the first entry is used, so this later one with sn 99 does not change the rebuilt
    // instrument.
    data.ref.append_to_history("later", selkora::Map{{"crvx", selkora::Map{{"sn", 99}}}});
    const Corvex rebuilt = Corvex::from_data_history(data, true);
    EXPECT_EQ(rebuilt.get_parameters(), original.get_parameters());
    EXPECT_TRUE(rebuilt.cal().find("MRDXCZ1001")); // load_cal read the recorded package

    CorvexData without{Reference()};
    // With no history, or with a first entry that has no "crvx" key, there is nothing to rebuild,
    // and ValueError is thrown.
    EXPECT_THROW(Corvex::from_data_history(without), selkora::ValueError);
    without.ref.append_to_history("other", selkora::Map{{"a", 1}});
    EXPECT_THROW(Corvex::from_data_history(without), selkora::ValueError);
}

} // namespace
} // namespace corvex
