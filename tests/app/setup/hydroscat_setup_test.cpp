// The HydroScat setup form: manufacturer, model and serial number come with the calibration file.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <QComboBox>
#include <QDoubleSpinBox>

#include <fstream>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Adds the HydroScat form in SetUp, so each test's dialog finds it.
class HydroScatSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_hydroscat.ui");
    }

    // Saves a new entry with this calibration file; the boxes shown.
    std::vector<SeenBox> save(const std::string& calibration_file) {
        DialogInstrumentCreate dialog(store(), "hydroscat");
        set_text(dialog, "le_calibration_file", QString::fromStdString(calibration_file));
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        // Index 2 is later read back as the integer 2, so the fluorescence box is saved by its
        // index and not by its text.
        dialog.findChild<QComboBox*>("combobox_fluorescence")->setCurrentIndex(2);
        dialog.findChild<QDoubleSpinBox*>("dsb_log_period")->setValue(0.5);
        // The answerer is made before the click so it catches any box the save raises. Its list of
        // seen boxes is what save returns, and it is empty when the save went through.
        BoxAnswerer boxes;
        click(dialog, "button_save");
        return boxes.seen();
    }
};

} // namespace

TEST_F(HydroScatSetup, IdentityAndSettingsFromTheForm) {
    // Manufacturer, model and serial number are never typed here, so the values checked below can
    // only come from hs6.cal.
    EXPECT_TRUE(save(std::string(SELKORA_FIXTURES) + "/hydroscat/hs6.cal").empty());
    const Map stored = stored_instruments();
    ASSERT_EQ(stored.size(), 1u);
    const Map& entry = stored.begin()->second.as_map();
    EXPECT_EQ(entry.at("manufacturer"), Value("HobiLabs"));
    EXPECT_EQ(entry.at("model"), Value("HydroScat"));
    EXPECT_EQ(entry.at("serial_number"), Value("HS6T01"));
    EXPECT_EQ(entry.at("fluorescence"), Value(std::int64_t{2}));
    EXPECT_EQ(entry.at("log_period"), Value(0.5));
    // Neither interface nor output_cal_header is set by save(), so these are the values the save
    // writes when the form is left alone.
    EXPECT_EQ(entry.at("interface"), Value("serial"));
    EXPECT_EQ(entry.at("output_cal_header"), Value(false));
}

TEST_F(HydroScatSetup, MissingOrDamagedCalibrationStopsTheSave) {
    // A path in the test folder that is never created.
    const std::string missing = (folder_ / "none.cal").string();
    auto boxes = save(missing);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text.toStdString(), "No such calibration file: " + missing);

    const auto damaged = folder_ / "damaged.cal";
    // The file exists but holds only a section header and a bare Serial line. It gets a different
    // message from the missing file, and the box has details.
    std::ofstream(damaged) << "[General]\nSerial\n";
    boxes = save(damaged.string());
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "Invalid HydroScat calibration file.");
    EXPECT_FALSE(boxes[0].details.isEmpty());
    // Neither refused save left an entry behind.
    EXPECT_TRUE(stored_instruments().empty());
}
