// The HyperBB setup form: both calibration files, the data format and the instrument's names;
// the entry is saved only when a parser can be built from the files and the format.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <QComboBox>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// String-literal concatenation gives the fixture folder with a trailing slash, so fill can append
// bare file names.
const QString FIXTURES = SELKORA_FIXTURES "/hyperbb/";

class HyperBBSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_hyperbb.ui");
    }

    // Fills every field the save needs. The ASSERT returns from fill only, so a missing combo box
    // fails the test without dereferencing nullptr.
    void fill(QWidget& dialog, const QString& plaque, const QString& format) {
        set_text(dialog, "le_plaque_file", FIXTURES + plaque);
        set_text(dialog, "le_temperature_file", FIXTURES + "temperature.mat");
        set_text(dialog, "le_serial_number", "8");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        auto* combobox = dialog.findChild<QComboBox*>("combobox_data_format");
        ASSERT_NE(combobox, nullptr);
        combobox->setCurrentText(format);
    }
};

} // namespace

TEST_F(HyperBBSetup, SavesAnEntryWhoseFilesMakeAParser) {
    DialogInstrumentCreate dialog(store(), "hyperbb");
    auto* combobox = dialog.findChild<QComboBox*>("combobox_data_format");
    ASSERT_NE(combobox, nullptr);
    // The format list opens on advanced, and manufacturer and model are already filled when the
    // dialog opens.
    EXPECT_EQ(combobox->itemText(0), "advanced");
    EXPECT_EQ(text_of(dialog, "le_manufacturer"), "Sequoia");
    EXPECT_EQ(text_of(dialog, "le_model"), "HyperBB");
    // plaque.mat with the light format is a pair from which a parser can be built.
    fill(dialog, "plaque.mat", "light");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map stored = stored_instruments();
    // The entry is looked up by the dialog's own uuid, which at() requires to be present.
    const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
    EXPECT_EQ(entry.at("module"), Value("hyperbb"));
    EXPECT_EQ(entry.at("data_format"), Value("light"));
    EXPECT_EQ(entry.at("plaque_file"), Value((FIXTURES + "plaque.mat").toStdString()));
    EXPECT_EQ(entry.at("manufacturer"), Value("Sequoia"));
    EXPECT_EQ(entry.at("serial_number"), Value("8"));
}

TEST_F(HyperBBSetup, FilesThatMakeNoParserStopTheSaveWithTheReason) {
    DialogInstrumentCreate dialog(store(), "hyperbb");
    // The details below show that plaque_5wl.mat and the temperature file disagree on wavelengths.
    // The parser's reason becomes the box details, and the text stays generic.
    fill(dialog, "plaque_5wl.mat", "advanced");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Unable to parse hyperbb plaque or temperature file.");
    EXPECT_EQ(boxes.seen()[0].details, "Wavelength from calibration files don't match.");
    // The refused save stored nothing.
    EXPECT_TRUE(stored_instruments().empty());
}
