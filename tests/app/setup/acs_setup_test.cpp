// The ACS setup form: the operator gives the device file; manufacturer, model and serial number
// come from it when the entry is saved.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <fstream>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Each test adds the ACS setup form to a fresh folder, and the store saves entries there.
class ACSSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_acs.ui");
    }

    // The test meter's device file with its serial field replaced.
    std::string device_file(const std::string& serial_field) {
        // Copies the fixture device file and swaps its eight-character serial field. The fixture
        // must contain "53000131", or find() returns npos and replace() throws std::out_of_range.
        std::ifstream in(std::string(SELKORA_FIXTURES) + "/acs/acs4.dev");
        std::string text(std::istreambuf_iterator<char>(in), {});
        text.replace(text.find("53000131"), 8, serial_field);
        const auto path = folder_ / "meter.dev";
        std::ofstream(path) << text;
        return path.string();
    }
};

} // namespace

TEST_F(ACSSetup, ModelAndSerialNumberComeFromTheDeviceFile) {
    struct Case {
        std::string serial_field, model, serial_number;
    };
    // The stored model and serial number are expected to follow only from the serial field written
    // into the device file.
    const Case cases[] = {{"53000131", "ACS", "305"}, {"5400012A", "UnknownMeterType", "298"}};
    for (const auto& c : cases) {
        DialogInstrumentCreate dialog(store(), "acs");
        set_text(dialog, "le_device_file", QString::fromStdString(device_file(c.serial_field)));
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        // The answerer records every message box the save shows. No boxes means the save raised no
        // warning.
        BoxAnswerer boxes;
        click(dialog, "button_save");
        EXPECT_TRUE(boxes.seen().empty());
        ASSERT_EQ(dialog.result(), QDialog::Accepted);
        const Map stored = stored_instruments();
        const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
        EXPECT_EQ(entry.at("module"), Value("acs"));
        EXPECT_EQ(entry.at("manufacturer"), Value("WetLabs"));
        EXPECT_EQ(entry.at("model"), Value(c.model));
        EXPECT_EQ(entry.at("serial_number"), Value(c.serial_number));
        EXPECT_EQ(entry.at("log_raw"), Value(true));
        EXPECT_EQ(entry.at("log_products"), Value(true));
    }
}

// A serial field that cannot be parsed gives exactly one box, and nothing is stored.
TEST_F(ACSSetup, AnUnreadableDeviceFileStopsTheSave) {
    DialogInstrumentCreate dialog(store(), "acs");
    set_text(dialog, "le_device_file", QString::fromStdString(device_file("not hex")));
    set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
    BoxAnswerer boxes;
    click(dialog, "button_save");
    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Unable to parse acs device file.");
    EXPECT_TRUE(stored_instruments().empty());
}
