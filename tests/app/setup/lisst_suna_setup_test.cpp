// The LISST and SUNA setup forms: the LISST save rule reads the serial number from the maker's
// files; the SUNA forms save what the operator typed.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <QLineEdit>
#include <QPushButton>

#include <filesystem>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Path of a named file in the LISST fixture folder.
std::string lisst_fixture(const char* name) {
    return (std::filesystem::path(SELKORA_FIXTURES) / "lisst" / name).string();
}

class LISSTSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_lisst.ui");
    }

    // Only the zsc file varies between tests. The device, ini and dcal files are always the
    // fixture ones.
    void fill(DialogInstrumentCreate& dialog, const std::string& zsc) {
        set_text(dialog, "le_device_file",
                 QString::fromStdString(lisst_fixture("InstrumentData.txt")));
        set_text(dialog, "le_ini_file", QString::fromStdString(lisst_fixture("Lisst.ini")));
        set_text(dialog, "le_dcal_file", QString::fromStdString(lisst_fixture("ringarea.asc")));
        set_text(dialog, "le_zsc_file", QString::fromStdString(zsc));
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
    }
};

} // namespace

TEST_F(LISSTSetup, ModelAndSerialNumberComeFromTheMakersFiles) {
    DialogInstrumentCreate dialog(store(), "lisst");
    // Each file field has a browse button. The name is streamed so that a missing button is
    // identified.
    for (const char* button :
         {"button_browse_device_file", "button_browse_ini_file", "button_browse_dcal_file",
          "button_browse_zsc_file", "button_browse_log_directory"})
        EXPECT_NE(dialog.findChild<QPushButton*>(button), nullptr) << button;
    // Model and serial number are never typed, so the values checked below come out of the fixture
    // files.
    fill(dialog, lisst_fixture("zsc.asc"));
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map stored = stored_instruments();
    const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
    EXPECT_EQ(entry.at("module"), Value("lisst"));
    EXPECT_EQ(entry.at("manufacturer"), Value("Sequoia"));
    EXPECT_EQ(entry.at("model"), Value("LISST100X"));
    EXPECT_EQ(entry.at("serial_number"), Value("1234"));
    EXPECT_EQ(entry.at("zsc_file"), Value(lisst_fixture("zsc.asc")));
    // log_raw was not set here, so true is what the LISST save writes by default.
    EXPECT_EQ(entry.at("log_raw"), Value(true));
}

TEST_F(LISSTSetup, AFileThatDoesNotReadStopsTheSaveWithTheReason) {
    DialogInstrumentCreate dialog(store(), "lisst");
    fill(dialog, lisst_fixture("ringarea.asc")); // 32 numbers where 40 belong
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Unable to parse lisst device, ini, dcal, or zsc file.");
    // The text names all four files, and the details name the one that failed.
    EXPECT_EQ(boxes.seen()[0].details, "Invalid zsc file");
    EXPECT_TRUE(stored_instruments().empty());
}

// This fixture has no SetUp override. Each SUNA form is added inside the test, just before its
// dialog.
class SunaSetup : public SetupFolder {};

TEST_F(SunaSetup, BothFormsSaveTheCalibrationFileAndIdentity) {
    for (const char* module : {"sunav1", "sunav2"}) {
        // Each pass adds its own form and looks its entry up by its dialog's uuid, so the check
        // does not depend on what the earlier pass stored.
        add_form(std::string("setup_") + module + ".ui");
        DialogInstrumentCreate dialog(store(), QString::fromLatin1(module));
        EXPECT_NE(dialog.findChild<QPushButton*>("button_browse_calibration_file"), nullptr);
        EXPECT_EQ(text_of(dialog, "le_manufacturer"), "Satlantic");
        // This path is never created, yet the save is accepted, so the SUNA save keeps the text as
        // typed without opening the file.
        set_text(dialog, "le_calibration_file", "/data/SNA0345.cal");
        set_text(dialog, "le_serial_number", "0345");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        BoxAnswerer boxes;
        click(dialog, "button_save");
        EXPECT_TRUE(boxes.seen().empty()) << module;
        ASSERT_EQ(dialog.result(), QDialog::Accepted) << module;
        const Map stored = stored_instruments();
        const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
        EXPECT_EQ(entry.at("module"), Value(module));
        EXPECT_EQ(entry.at("calibration_file"), Value("/data/SNA0345.cal"));
        // The model is never typed, so SUNA is already filled by both forms.
        EXPECT_EQ(entry.at("model"), Value("SUNA"));
        EXPECT_EQ(entry.at("serial_number"), Value("0345"));
    }
}
