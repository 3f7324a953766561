// The conversions between form texts and configuration values, and the checks on variable
// lists: plain functions, tested without a window.
#include "app/setup/field_values.h"
#include "app/setup/form_fields.h"
#include "app/setup/setup_refusal.h"
#include "app/setup/setup_templates.h"
#include "app/setup/text_escapes.h"
#include "app/setup/variable_checks.h"
#include "common/errors.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>

using namespace selkora;

// Each pair is escaped text then the bytes it must read as; \101 is octal for 'A', and \0 is a
// NUL, which needs the explicit two-byte string. An unknown escape such as \q is kept exactly as
// written.
TEST(TextEscapes, ReadsTheStandardEscapesAsBytes) {
    const std::pair<std::string, std::string> cases[] = {
        {R"(\r\n)", "\r\n"},         {R"(\t)", "\t"},         {R"(\\)", "\\"},
        {R"(\x03)", "\x03"},         {R"(\x7F)", "\x7f"},     {R"(\101\0)", std::string("A\0", 2)},
        {R"(\u0041)", "A"},          {R"(\U0000000a)", "\n"}, {R"(a\"b\')", "a\"b'"},
        {R"(\a\b\f\v)", "\a\b\f\v"}, {R"(\q)", R"(\q)"},      {";", ";"},
    };
    for (const auto& [text, bytes] : cases)
        EXPECT_EQ(bytes_from_escapes(text), bytes) << text;
}

TEST(TextEscapes, RefusesMalformedEscapesAndCharactersOutsideAscii) {
    for (const char* text :
         {"\\", R"(\x4)", R"(\xg0)", R"(\x80)", R"(\u00e9)", R"(\400)", "\xc3\xa9", R"(\N{SPACE})"})
        EXPECT_THROW(bytes_from_escapes(text), ValueError) << text;
}

TEST(TextEscapes, ShowsControlBytesAndEdgeBlanksAsEscapes) {
    // Control bytes and DEL come out as escapes with lower-case hex. A space becomes \x20 only at
    // either end, so "a b" stays as it is while " ; " gives \x20;\x20.
    const std::pair<std::string, std::string> cases[] = {
        {"\r\n", R"(\r\n)"}, {"\t", R"(\t)"},         {"\\", R"(\\)"},
        {"\x03", R"(\x03)"}, {"\x7f", R"(\x7f)"},     {" ", R"(\x20)"},
        {"a b", "a b"},      {" ; ", R"(\x20;\x20)"}, {",", ","},
    };
    for (const auto& [bytes, text] : cases)
        EXPECT_EQ(escapes_from_bytes(bytes), text) << text;
}

TEST(TextEscapes, EveryAsciiByteStringReadsBackFromItsEscapedText) {
    // Round trip for every first byte 0 to 127, followed by suffixes that could run into an
    // escape: a backslash, x, a digit, or CR LF. The escaped text passes through strip first, so
    // it must never begin or end with a blank.
    for (int first = 0; first < 128; ++first)
        for (const std::string rest : {"", " ", "\\", "x", "0", "\r\n"}) {
            // One byte followed by the suffix; first 65 with the suffix "\\" gives "A\\".
            const std::string bytes = std::string(1, static_cast<char>(first)) + rest;
            EXPECT_EQ(bytes_from_escapes(strip(escapes_from_bytes(bytes))), bytes) << first;
        }
}

TEST(FieldValues, DisplayNamesCapitaliseEveryWord) {
    // Underscores separate words, and each word's first letter is upper-cased.
    EXPECT_EQ(display_name("log_path"), "Log Path");
    EXPECT_EQ(display_name("variable_precision"), "Variable Precision");
    EXPECT_EQ(display_name("serial_number"), "Serial Number");
}

TEST(FieldValues, LineEditTextsBecomeTheValuesOfTheirKeys) {
    // The key decides the parse. Terminator and separator read escapes into Bytes, and
    // variable_names splits on commas, trims each item and keeps empty items. Variable_columns
    // must hold integers only, so 1.5 throws. Other keys such as model keep the whole text, commas
    // included.
    EXPECT_EQ(line_edit_value("terminator", R"(\r\n)"), Value(Bytes{"\r\n"}));
    EXPECT_EQ(line_edit_value("separator", ","), Value(Bytes{","}));
    EXPECT_EQ(line_edit_value("variable_names", "a , b,,c"), Value(List{"a", "b", "", "c"}));
    EXPECT_EQ(line_edit_value("variable_columns", "0, -1"), Value(List{0, -1}));
    EXPECT_EQ(line_edit_value("model", "ACS, v2"), Value("ACS, v2"));
    EXPECT_THROW(line_edit_value("variable_columns", "0, 1.5"), ValueError);
    EXPECT_THROW(line_edit_value("terminator", "\xc3\xa9"), ValueError);
}

TEST(FieldValues, ComboBoxTextsBecomeBooleansNumbersOrText) {
    // On and off become booleans, numeric texts become int or double, and any other text stays
    // text. For keys such as model and relay2_mode the text is kept as is, even for "100" and
    // "on".
    EXPECT_EQ(combo_box_value("mode", "on"), Value(true));
    EXPECT_EQ(combo_box_value("mode", "off"), Value(false));
    EXPECT_EQ(combo_box_value("gain", "4"), Value(4));
    EXPECT_EQ(combo_box_value("rate", "0.5"), Value(0.5));
    EXPECT_EQ(combo_box_value("mode", "Switch (two-wire)"), Value("Switch (two-wire)"));
    EXPECT_EQ(combo_box_value("model", "100"), Value("100"));
    EXPECT_EQ(combo_box_value("relay2_mode", "on"), Value("on"));
}

TEST(FieldValues, StoredValuesShowAsTheirFieldsTakeThem) {
    // Terminator escapes both Bytes and plain strings alike, lists join with ", ", true shows as
    // 1, and a text edit puts each list item on its own line. Reading a text edit back trims
    // blanks around each item.
    EXPECT_EQ(line_edit_text("terminator", Bytes{"\r\n"}), R"(\r\n)");
    EXPECT_EQ(line_edit_text("terminator", "\r\n"), R"(\r\n)");
    EXPECT_EQ(line_edit_text("variable_columns", List{0, 2}), "0, 2");
    EXPECT_EQ(line_edit_text("variable_names", List{"a", "b"}), "a, b");
    EXPECT_EQ(line_edit_text("flag", true), "1");
    EXPECT_EQ(line_edit_text("length", 60), "60");
    EXPECT_EQ(line_edit_text("factor", 1.5), "1.5");
    EXPECT_EQ(text_edit_text(List{"a", "b"}), "a,\nb");
    EXPECT_EQ(text_edit_value(" a,\nb "), Value(List{"a", "b"}));
}

// The prefixes le_, te_, sb_, dsb_, cb_ and combobox_ give the kind, and an optional_ right after
// the prefix marks the field optional and is dropped from the key. An optional_ in front of the
// prefix, a longer spelling such as checkbox_, an unknown prefix or an empty key yields no field.
TEST(FormFields, ObjectNamesTellKindKeyAndWhetherOptional) {
    struct Case {
        const char* name;
        std::optional<FieldName> field;
    };
    const Case cases[] = {
        {"le_model", FieldName{FieldKind::LineEdit, "model"}},
        {"le_optional_px_reg_path_prt", FieldName{FieldKind::LineEdit, "px_reg_path_prt", true}},
        {"te_notes", FieldName{FieldKind::TextEdit, "notes"}},
        {"sb_length", FieldName{FieldKind::SpinBox, "length"}},
        {"dsb_factor", FieldName{FieldKind::DoubleSpinBox, "factor"}},
        {"cb_log_raw", FieldName{FieldKind::CheckBox, "log_raw"}},
        {"combobox_relay0_mode", FieldName{FieldKind::ComboBox, "relay0_mode"}},
        {"optional_le_channel1_name", std::nullopt},
        {"checkbox_channel1_enabled", std::nullopt},
        {"spinbox_analog_channel0_gain", std::nullopt},
        {"label_model", std::nullopt},
        {"le_", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto parsed = parse_field_name(c.name);
        // ASSERT ends the test on a mismatch, so c.field is never dereferenced when it is empty.
        ASSERT_EQ(parsed.has_value(), c.field.has_value()) << c.name;
        if (parsed) {
            EXPECT_EQ(parsed->kind, c.field->kind) << c.name;
            EXPECT_EQ(parsed->key, c.field->key) << c.name;
            EXPECT_EQ(parsed->optional, c.field->optional) << c.name;
        }
    }
}

TEST(SetupTemplates, OneTemplatePerSetupFormSortedByFileName) {
    // The folder is named with the process id, so concurrent test programs do not share it.
    const auto folder =
        std::filesystem::temp_directory_path() / ("setup_templates_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    for (const char* name : {"setup_generic.ui", "setup_acs.ui", "startup.ui", "setup_.ui",
                             "setup_lisst.ui.bak", "main.ui"})
        std::ofstream(folder / name) << "<ui/>";
    // Only setup_<name>.ui with a non-empty name and exactly the .ui extension counts, and names
    // come out sorted, so acs precedes generic although it was written later.
    EXPECT_EQ(setup_templates(folder), (std::vector<std::string>{"acs", "generic"}));
    std::filesystem::remove_all(folder);
}

TEST(SetupTemplates, AModuleNamesAFormNeverAPath) {
    EXPECT_EQ(setup_form_file("generic"), "setup_generic.ui");
    // A module only names a form inside the forms folder; any slash, an empty name or ".." is
    // refused.
    for (const char* module : {"../generic", "/tmp/x", "a/b", "", ".."})
        EXPECT_THROW(setup_form_file(module), ValueError) << module;
}

namespace {

// An entry holding the five variable lists under their configuration keys.
Map variables(List names, List units, List columns, List types, List precision) {
    return Map{{"variable_names", std::move(names)},
               {"variable_units", std::move(units)},
               {"variable_columns", std::move(columns)},
               {"variable_types", std::move(types)},
               {"variable_precision", std::move(precision)}};
}

// The exact refusal text for lists of different lengths, compared character for character.
const char* const INCONSISTENT =
    "Inconsistent length. Variable Names, Variable Units, Variable Columns,Variable Types, and "
    "Variable Precision must have the same number of elements separated by commas.";
// The message names the variable and its format.
#define BAD_PRECISION(VARIABLE)                                                                    \
    "Invalid variable precision format for " VARIABLE                                              \
    ". Expect type specific formatting (e.g. %d "                                                  \
    "or %.3f) separated by commas."

} // namespace

// A null message means check_variables must not throw; otherwise it must throw SetupRefused with
// exactly that text. Absent lists are skipped when names are present, but units without names
// count as inconsistent. The type str is refused, and each format must hold one supported
// conversion. A single empty format passes.
TEST(VariableChecks, RefuseInconsistentListsTypesAndFormats) {
    struct Case {
        const char* what;
        Map entry;
        const char* message; // nullptr: passes
    };
    const Case cases[] = {
        {"consistent", variables({"a", "b"}, {"x", "y"}, {0, 1}, {"int", "float"}, {"%d", "%.2f"}),
         nullptr},
        {"no variables", Map{{"model", "X"}}, nullptr},
        {"units short", variables({"a", "b"}, {"x"}, {0, 1}, {"int", "float"}, {"%d", "%.2f"}),
         INCONSISTENT},
        {"precision absent", Map{{"variable_names", List{"a"}}, {"variable_types", List{"int"}}},
         nullptr},
        {"names absent", Map{{"variable_units", List{"x"}}}, INCONSISTENT},
        {"type str", variables({"a"}, {"x"}, {0}, {"str"}, {"%s"}), "Invalid variable type"},
        {"plain text format",
         variables({"a", "b"}, {"x", "y"}, {0, 1}, {"int", "int"}, {"%.2f", "abc"}),
         BAD_PRECISION("b: abc")},
        {"unsupported conversion", variables({"a"}, {"x"}, {0}, {"int"}, {"%q"}),
         BAD_PRECISION("a: %q")},
        {"two conversions", variables({"a"}, {"x"}, {0}, {"int"}, {"%d%d"}),
         BAD_PRECISION("a: %d%d")},
        {"one empty format stands for none",
         Map{{"variable_names", List{"a"}}, {"variable_precision", List{""}}}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.message) {
            EXPECT_NO_THROW(check_variables(c.entry));
            continue;
        }
        try {
            check_variables(c.entry);
            // Reached only when a case that should be refused passes; an exception of another type
            // is not caught here and fails the test with an error.
            ADD_FAILURE() << "passed";
        } catch (const SetupRefused& refusal) {
            EXPECT_STREQ(refusal.what(), c.message);
        }
    }
}
