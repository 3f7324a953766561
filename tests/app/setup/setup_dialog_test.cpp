// The creation and update dialogs against real configuration files: a generic entry made from
// its form, shown and edited again, and every refusal of the generic rules.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include "common/json.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Title carried by every refusal of the generic rules; configuration errors use another title.
const char* const WARNING_TITLE = "Selkora: Setup Instrument Warning";

class GenericSetup : public SetupFolder {
protected:
    // Values that pass every rule. The manufacturer has spaces to trim, the terminator is typed as
    // escape text, and the five variable lists hold two items each.
    void fill_valid_form(QWidget& dialog) {
        set_text(dialog, "le_manufacturer", " Acme ");
        set_text(dialog, "le_model", "GEN");
        set_text(dialog, "le_serial_number", "42");
        set_text(dialog, "le_log_path", QString::fromStdString((folder_ / "logs").string()));
        set_text(dialog, "le_terminator", R"(\r\n)");
        set_text(dialog, "le_separator", ",");
        set_text(dialog, "le_variable_names", "temp, cond");
        set_text(dialog, "le_variable_units", "degC, S/m");
        set_text(dialog, "le_variable_columns", "0, 2");
        set_text(dialog, "le_variable_types", "float, int");
        set_text(dialog, "le_variable_precision", "%.2f, %d");
    }

    // An entry as stored earlier: socket interface, a space separator, length 30, and a site key
    // that no field shows.
    Map stored_entry() {
        return Map{{"module", "generic"},
                   {"manufacturer", "Acme"},
                   {"model", "GEN"},
                   {"serial_number", "42"},
                   {"interface", "socket"},
                   {"log_path", "/data/gen"},
                   {"log_raw", false},
                   {"log_products", true},
                   {"length", 30},
                   {"terminator", Bytes{"\r\n"}},
                   {"separator", Bytes{" "}},
                   {"variable_names", List{"temp", "cond"}},
                   {"variable_units", List{"degC", "S/m"}},
                   {"variable_columns", List{0, 2}},
                   {"variable_types", List{"float", "int"}},
                   {"variable_precision", List{"%.2f", "%d"}},
                   {"site", "kept by the dialog"}};
    }
};

} // namespace

TEST_F(GenericSetup, CreatesAnEntryFromTheForm) {
    DialogInstrumentCreate dialog(store(), "generic");
    fill_valid_form(dialog);
    BoxAnswerer boxes;
    click(dialog, "button_save");

    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // The entry is keyed by this uuid, in its 36-character text form.
    const std::string uuid = dialog.cfg_uuid().toStdString();
    ASSERT_EQ(uuid.size(), 36u);
    // In the 8-4-4-4-12 layout, index 14 holds the version digit.
    EXPECT_EQ(uuid[14], '1'); // time-based
    // Interface serial, log_raw true and length 60 are never typed, so they are the form's
    // defaults. The manufacturer comes back trimmed, and the escape text is now real bytes.
    const Map expected{{"module", "generic"},
                       {"manufacturer", "Acme"},
                       {"model", "GEN"},
                       {"serial_number", "42"},
                       {"interface", "serial"},
                       {"log_path", (folder_ / "logs").string()},
                       {"log_raw", true},
                       {"log_products", true},
                       {"length", 60},
                       {"terminator", Bytes{"\r\n"}},
                       {"separator", Bytes{","}},
                       {"variable_names", List{"temp", "cond"}},
                       {"variable_units", List{"degC", "S/m"}},
                       {"variable_columns", List{0, 2}},
                       {"variable_types", List{"float", "int"}},
                       {"variable_precision", List{"%.2f", "%d"}}};
    EXPECT_EQ(dialog.cfg(), expected);
    EXPECT_EQ(stored_instruments().at(uuid), Value(expected));
    // Bytes are written to the JSON file as an object tagged __bytes__, which keeps them apart
    // from plain strings.
    EXPECT_NE(file_content().find(R"("terminator": {"__bytes__": "ascii", "content": "\r\n"})"),
              std::string::npos);
}

TEST_F(GenericSetup, UpdateShowsTheEntryWithEscapesAndSavesItsEdits) {
    write_instruments({{"u-1", stored_entry()}});
    DialogInstrumentUpdate dialog(store(), "u-1");

    // On update, bytes are shown as escape text: \r\n as it was typed, and a space as \x20 so it
    // can be seen.
    EXPECT_EQ(text_of(dialog, "le_terminator"), R"(\r\n)");
    EXPECT_EQ(text_of(dialog, "le_separator"), R"(\x20)");
    EXPECT_EQ(text_of(dialog, "le_variable_columns"), "0, 2");
    EXPECT_EQ(text_of(dialog, "le_variable_names"), "temp, cond");
    EXPECT_EQ(text_of(dialog, "le_variable_precision"), "%.2f, %d");
    EXPECT_EQ(dialog.findChild<QComboBox*>("combobox_interface")->currentText(), "socket");
    EXPECT_FALSE(dialog.findChild<QCheckBox*>("cb_log_raw")->isChecked());
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("cb_log_products")->isChecked());
    EXPECT_EQ(dialog.findChild<QSpinBox*>("sb_length")->value(), 30);

    set_text(dialog, "le_serial_number", "43");
    BoxAnswerer boxes;
    click(dialog, "button_save");

    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Only the serial number changed. The site key, which no field shows, is kept as well.
    Map expected = stored_entry();
    expected["serial_number"] = "43";
    EXPECT_EQ(stored_instruments().at("u-1"), Value(expected)); // the blank separator survives
    EXPECT_EQ(dialog.cfg(), expected);
}

TEST_F(GenericSetup, AValueTheFormDoesNotOfferLeavesTheFormDefault) {
    Map entry = stored_entry();
    // usb is not an item of the interface box, so the box keeps its first item.
    entry["interface"] = "usb";
    write_instruments({{"u-1", entry}});
    DialogInstrumentUpdate dialog(store(), "u-1");
    EXPECT_EQ(dialog.findChild<QComboBox*>("combobox_interface")->currentText(), "serial");
}

TEST_F(GenericSetup, SavingKeepsEntriesAnotherCopyWroteMeanwhile) {
    DialogInstrumentCreate dialog(store(), "generic");
    fill_valid_form(dialog);
    // A second Cfg on the same file adds an entry after the dialog opened. The save must keep it
    // rather than overwrite the file from an older copy.
    Cfg other(cfg_file_);
    other.update_instrument("other", stored_entry());

    click(dialog, "button_save");

    const Map stored = stored_instruments();
    EXPECT_TRUE(stored.contains("other"));
    EXPECT_TRUE(stored.contains(dialog.cfg_uuid().toStdString()));
}

TEST_F(GenericSetup, EveryRefusalIsToldAndWritesNothing) {
    struct Case {
        const char* field;
        const char* text;
        const char* message;
        const char* details; // nullptr: any
    };
    // Each case spoils one field of a valid form. A details of "" requires the box to have no
    // details, and nullptr requires some details.
    const Case cases[] = {
        {"le_model", "  ", "Fill required fields.", "Model"},
        {"le_terminator", "\xc3\xa9", "Unable to parse special variable: Terminator", nullptr},
        {"le_separator", R"(\x4)", "Unable to parse special variable: Separator", nullptr},
        {"le_variable_columns", "0, two", "Unable to parse special variable: Variable Columns",
         nullptr},
        {"le_variable_units", "x",
         "Inconsistent length. Variable Names, Variable Units, Variable Columns,Variable Types, "
         "and Variable Precision must have the same number of elements separated by commas.",
         ""},
        {"le_variable_types", "float, str", "Invalid variable type", ""},
        {"le_variable_precision", "%.2f, abc",
         "Invalid variable precision format for cond: abc. Expect type specific formatting (e.g. "
         "%d or %.3f) separated by commas.",
         ""},
        {"le_variable_precision", "%.2f, %y",
         "Invalid variable precision format for cond: %y. Expect type specific formatting (e.g. "
         "%d or %.3f) separated by commas.",
         ""},
    };
    // The file before any case, compared after each refused save.
    const std::string before = file_content();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " = " + c.text);
        DialogInstrumentCreate dialog(store(), "generic");
        fill_valid_form(dialog);
        // fromUtf8 so that non-ASCII bytes in a case reach the field as text.
        set_text(dialog, c.field, QString::fromUtf8(c.text));
        BoxAnswerer boxes;
        click(dialog, "button_save");

        ASSERT_EQ(boxes.seen().size(), 1u);
        EXPECT_EQ(boxes.seen()[0].title, WARNING_TITLE);
        EXPECT_EQ(boxes.seen()[0].text, c.message);
        if (c.details)
            EXPECT_EQ(boxes.seen()[0].details, c.details);
        else
            EXPECT_FALSE(boxes.seen()[0].details.isEmpty());
        // A refusal keeps the dialog open and leaves the file unchanged.
        EXPECT_NE(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(file_content(), before);
    }
}

TEST_F(GenericSetup, MissingFieldsAreListedOnePerLine) {
    DialogInstrumentCreate dialog(store(), "generic");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Fill required fields.");
    // Each required field's label is on its own line, in form order. Variable Precision is absent
    // because an empty precision is allowed.
    EXPECT_EQ(boxes.seen()[0].details, "Manufacturer\nModel\nSerial Number\nLog Path\nVariable "
                                       "Names\nVariable Units\nVariable Columns\nVariable Types");
}

TEST_F(GenericSetup, AtLeastOneLoggerMustBeOn) {
    DialogInstrumentCreate dialog(store(), "generic");
    fill_valid_form(dialog);
    dialog.findChild<QCheckBox*>("cb_log_raw")->setChecked(false);
    dialog.findChild<QCheckBox*>("cb_log_products")->setChecked(false);
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Invalid logger configuration. At least one logger must be ON "
                                    "(to either log raw or parsed data).");
    EXPECT_TRUE(stored_instruments().empty());
}

TEST_F(GenericSetup, ARefusedSaveLeavesTheEntryAndTheNextSaveCanSucceed) {
    DialogInstrumentCreate dialog(store(), "generic");
    fill_valid_form(dialog);
    set_text(dialog, "le_variable_types", "float, text");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    // After the refusal the dialog's cfg holds only the module key, so nothing from the failed
    // attempt carries over.
    EXPECT_EQ(dialog.cfg(), (Map{{"module", "generic"}}));

    set_text(dialog, "le_variable_types", "float, int");
    click(dialog, "button_save");
    // The answerer spans both saves, so a count of one means the second save raised no box.
    EXPECT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(stored_instruments().size(), 1u);
}

// The generic driver needs one format per variable: a new instrument without formats prints
// every value in full ("%s"); an existing one keeps the formats it had.
TEST_F(GenericSetup, AnEmptyPrecisionIsNotReported) {
    DialogInstrumentCreate create(store(), "generic");
    fill_valid_form(create);
    // Empty on create gives "%s" for each of the two variables.
    set_text(create, "le_variable_precision", "");
    BoxAnswerer boxes;
    click(create, "button_save");
    EXPECT_EQ(create.result(), QDialog::Accepted);
    EXPECT_EQ(create.cfg().at("variable_precision"), Value(List{"%s", "%s"}));

    write_instruments({{"u-1", stored_entry()}});
    DialogInstrumentUpdate update(store(), "u-1");
    // A blank precision on update counts as empty, and the stored formats are kept.
    set_text(update, "le_variable_precision", " ");
    click(update, "button_save");
    // The answerer spans both saves, so an empty list means neither one reported anything.
    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(stored_instruments().at("u-1").as_map().at("variable_precision"),
              Value(List{"%.2f", "%d"}));
}

TEST_F(GenericSetup, UpdatingAnInstrumentAnotherCopyDeletedIsRefused) {
    write_instruments({{"u-1", stored_entry()}});
    store().read(); // this copy still holds the entry
    // A second Cfg removes u-1 from the file, so the dialog must notice from the file and not from
    // the store's cached copy.
    Cfg other(cfg_file_);
    other.remove_instrument("u-1");
    const std::string before = file_content();

    BoxAnswerer boxes;
    // The box is raised while the dialog is built, which is why the answerer comes first.
    DialogInstrumentUpdate dialog(store(), "u-1");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "Selkora: Configuration Error");
    EXPECT_EQ(boxes.seen()[0].text, "ERROR: Instrument was deleted.");
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    // The refused update wrote nothing.
    EXPECT_EQ(file_content(), before);
}

TEST_F(GenericSetup, AnEntryWhoseModuleIsAPathIsNotOpened) {
    Map entry = stored_entry();
    // A module value holding a path is refused when the dialog opens, with the configuration error
    // title.
    entry["module"] = "../generic";
    write_instruments({{"u-1", entry}});
    BoxAnswerer boxes;
    DialogInstrumentUpdate dialog(store(), "u-1");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].title, "Selkora: Configuration Error");
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
}

TEST_F(GenericSetup, CancelWritesNothing) {
    write_instruments({{"u-1", stored_entry()}});
    const std::string before = file_content();
    DialogInstrumentUpdate dialog(store(), "u-1");
    set_text(dialog, "le_model", "changed");
    // Cancel from the button box rejects the dialog even with an edited model, and the file stays
    // as it was.
    dialog.findChild<QDialogButtonBox*>("button_box")->button(QDialogButtonBox::Cancel)->click();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(file_content(), before);
}

TEST_F(GenericSetup, BrowsingPutsTheChosenFolderAndCancellingKeepsTheText) {
    const auto logs = folder_ / "chosen";
    std::filesystem::create_directories(logs);
    DialogInstrumentCreate dialog(store(), "generic");
    set_text(dialog, "le_log_path", "/typed/by/hand");

    // The chooser is modal and blocks inside click. A timer firing every 5 ms finds it as the
    // active modal widget and answers it.
    QTimer cancel;
    QObject::connect(&cancel, &QTimer::timeout, [&] {
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            EXPECT_EQ(chooser->windowTitle(), "Choose logging directory");
            chooser->reject();
        }
    });
    cancel.start(5);
    click(dialog, "button_browse_log_directory");
    // Stopping the timer keeps it from acting on the next chooser.
    cancel.stop();
    EXPECT_EQ(text_of(dialog, "le_log_path"), "/typed/by/hand");

    QTimer choose;
    QObject::connect(&choose, &QTimer::timeout, [&] {
        if (auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            chooser->selectFile(QString::fromStdString(logs.string()));
            static_cast<QDialog*>(chooser)->accept(); // through the public slot
            // A chooser still visible did not take the folder. It is rejected so that click
            // returns instead of blocking the test.
            if (chooser->isVisible()) {
                ADD_FAILURE() << "the chooser did not take the folder";
                chooser->reject();
            }
        }
    });
    choose.start(5);
    click(dialog, "button_browse_log_directory");
    choose.stop();
    EXPECT_EQ(text_of(dialog, "le_log_path"), QString::fromStdString(logs.string()));
}
