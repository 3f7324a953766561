// Template substitution: both placeholder forms, the doubled dollar, and the errors that name
// the template and the placeholder.
#include "calibrate/template.h"

#include "common/errors.h"

#include <gtest/gtest.h>

namespace calibration {
namespace {

// Runs the action and returns the ValueError message, or "no error" if it returns normally; any
// other exception type propagates and fails the test.
std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const selkora::ValueError& e) {
        return e.what();
    }
    return "no error";
}

TEST(Template, FillsBothFormsAndWritesDoubledDollarsOnce) {
    // Traced left to right: "$a" gives 1, then "-", "${a}" gives 1, "x ", "${b_2}" gives two, "$$"
    // gives "$", "c ", "$$" gives "$", "${a}" gives 1, the newline, and "$_" gives u.
    const Template t("$a-${a}x ${b_2}$$c $$${a}\n$_", "t.txt");
    const TemplateValue values[] = {{"a", "1"}, {"b_2", "two"}, {"_", "u"}};
    EXPECT_EQ(t.substitute(values), "1-1x two$c $1\nu");
    // Names are listed once each, in order of first appearance, even though `a` occurs three
    // times.
    EXPECT_EQ(t.placeholders(), (std::vector<std::string>{"a", "b_2", "_"}));
    EXPECT_EQ(Template("no placeholders", "p.txt").substitute({}), "no placeholders");
    // A name ends at the first character that cannot continue it.
    const TemplateValue ab[] = {{"ab", "X"}};
    // The '.' cannot continue a name, so the placeholder is `ab` and ".c" is copied as text.
    EXPECT_EQ(Template("$ab.c", "n").substitute(ab), "X.c");
}

// The column is the 1-based position of the offending '$' within its line; for "cost $5" that is
// 6.
TEST(Template, RefusesStrayDollarsWhereTheyStand) {
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"cost $5", "Invalid placeholder in template t.txt, line 1, col 6"},
        {"a\nb ${x", "Invalid placeholder in template t.txt, line 2, col 3"},
        {"${}", "Invalid placeholder in template t.txt, line 1, col 1"},
        {"${1a}", "Invalid placeholder in template t.txt, line 1, col 1"},
        {"end $", "Invalid placeholder in template t.txt, line 1, col 5"},
    };
    // The lambda only constructs the template, so these errors must be raised at construction,
    // before any substitution.
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { Template(c.text, "t.txt"); }), c.error) << c.text;
}

TEST(Template, AMissingValueNamesPlaceholderAndTemplate) {
    // The template names two placeholders but only `wavelength` gets a value below, so substitute
    // must report `dark` together with the file name given here.
    const Template t("LU ${wavelength} $dark", "3_data_fields_ascii.txt");
    const TemplateValue values[] = {{"wavelength", "400.00"}};
    EXPECT_EQ(error_of([&] { t.substitute(values); }),
              "No value for placeholder 'dark' in template 3_data_fields_ascii.txt");
}

TEST(TemplateFolder, AMissingTemplateIsAFileError) {
    // Construction with a nonexistent folder must not throw, since it stands outside EXPECT_THROW;
    // the IoError has to come from get.
    TemplateFolder folder("/nonexistent/templates");
    EXPECT_THROW(folder.get("0_preamble.txt"), selkora::IoError);
}

TEST(TemplateFolder, TheShippedTemplatesUseOnlyTheirPlaceholders) {
    TemplateFolder folder(SELKORA_TEMPLATES);
    const std::vector<std::string> preamble{"radiometer_sn",
                                            "radiometer_side",
                                            "operator",
                                            "machine",
                                            "utc_time",
                                            "command",
                                            "spectrometer_sn",
                                            "log_file_path",
                                            "wavelength_file_path",
                                            "fel_lamp_file_path",
                                            "lamp_calibration_distance_cm",
                                            "lamp_plaque_distance_cm",
                                            "plaque_file_path"};
    // Takes its argument by value and returns a sorted copy, so the comparisons ignore the order
    // in which placeholders first appear.
    auto sorted = [](std::vector<std::string> names) {
        std::sort(names.begin(), names.end());
        return names;
    };
    EXPECT_EQ(sorted(folder.get("0_preamble.txt").placeholders()), sorted(preamble));
    // The ascii and binary variants of each numbered template are expected to hold the same
    // placeholder set.
    for (const std::string set : {"ascii", "binary"}) {
        EXPECT_EQ(sorted(folder.get("1_metadata_fields_" + set + ".txt").placeholders()),
                  sorted({"instrument", "serial_number", "cal_spec_temp", "cal_dark_aver"}));
        EXPECT_EQ(sorted(folder.get("3_data_fields_" + set + ".txt").placeholders()),
                  sorted({"channel", "pixel", "imm_coef", "cal_coef", "cal_int_time", "wavelength",
                          "dark"}));
        EXPECT_TRUE(folder.get("4_postamble_" + set + ".txt").placeholders().empty());
    }
    EXPECT_TRUE(folder.get("2_field_def.txt").placeholders().empty());
    EXPECT_EQ(sorted(folder.get("wl_reg_cgs.txt").placeholders()),
              sorted({"head_sn", "mfr_wl_reg_filename", "raw_filename", "spec_sn", "low_wl",
                      "high_wl", "c0", "c1", "c2", "c3"}));
    EXPECT_EQ(
        sorted(folder.get("wl_reg_interp.txt").placeholders()),
        sorted({"mfr_wl_reg_filename", "spec_sn", "low_wl", "high_wl", "c0", "c1", "c2", "c3"}));
}

} // namespace
} // namespace calibration
