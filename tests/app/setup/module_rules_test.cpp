// A module plugs its own rules into the setup dialogs without the dialogs knowing it: here a
// probe module that, like an instrument whose identity comes from a device file, derives its
// model and serial number when saving and shows a key that no field names when updating.
#include "app/setup/dialog_instrument_setup.h"
#include "app/setup/module_rules.h"
#include "app/setup/setup_refusal.h"
#include "setup_test_support.h"

#include <QLabel>
#include <QLineEdit>

#include <fstream>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// A minimal form given inline: a device file, the log path, an optional note, a label that no key
// fills, and the button box.
const char* const PROBE_FORM = R"(<?xml version="1.0" encoding="UTF-8"?>
<ui version="4.0">
 <class>setup_probe</class>
 <widget class="QWidget" name="setup_probe">
  <layout class="QVBoxLayout" name="layout">
   <item><widget class="QLineEdit" name="le_device_file"/></item>
   <item><widget class="QLineEdit" name="le_log_path"/></item>
   <item><widget class="QLineEdit" name="le_optional_note"/></item>
   <item><widget class="QLabel" name="label_channels"/></item>
   <item><widget class="QDialogButtonBox" name="button_box"/></item>
  </layout>
 </widget>
</ui>
)";

// The device file's first line is the serial number.
void derive_identity(QWidget&, Map& entry) {
    // at() throws if the entry has no device_file. Only the first line is read, and a file that
    // cannot be read and an empty first line end in the same refusal.
    std::ifstream device(entry.at("device_file").as_text());
    std::string serial;
    if (!std::getline(device, serial) || serial.empty())
        throw SetupRefused("Unable to parse probe device file.");
    // These keys are written straight into the entry being saved, so the form needs no fields for
    // them.
    entry["manufacturer"] = "Probe Inc";
    entry["model"] = "PRB";
    entry["serial_number"] = serial;
}

class ProbeModule : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_probe.ui", PROBE_FORM);
        ModuleRules rules;
        rules.save = derive_identity;
        // On update, writes the size of the channels list into the label. With channels 1, 2 and 3
        // it reads 3.
        rules.fill = [](QWidget& dialog, Map& entry) {
            dialog.findChild<QLabel*>("label_channels")
                ->setText(QString::number(entry.at("channels").as_list().size()));
        };
        // Receives the missing fields before they are reported. Erasing log_path and setting it to
        // logs in the entry means an empty log path no longer stops the save.
        rules.review_missing = [](QWidget&, Map& entry, std::vector<MissingField>& missing) {
            std::erase_if(missing, [&](const MissingField& field) {
                if (field.key != "log_path")
                    return false;
                entry["log_path"] = "logs";
                return true;
            });
        };
        // Registered under probe, the module name the dialogs below are opened with.
        add_module_rules("probe", rules);
    }

    // Writes content to probe.dev in the test folder and returns its path. An empty string gives
    // an empty file.
    std::string device_file(const std::string& content) {
        const auto path = folder_ / "probe.dev";
        std::ofstream(path) << content;
        return path.string();
    }
};

} // namespace

TEST_F(ProbeModule, SaveDerivesKeysAndDefaultsFromTheModuleRules) {
    DialogInstrumentCreate dialog(store(), "probe");
    // Only the device file is typed. Serial number and model come from derive_identity, and
    // log_path comes from review_missing.
    set_text(dialog, "le_device_file", QString::fromStdString(device_file("00131\n")));
    BoxAnswerer boxes;
    click(dialog, "button_save");

    EXPECT_TRUE(boxes.seen().empty());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const Map stored = stored_instruments();
    const Map& entry = stored.at(dialog.cfg_uuid().toStdString()).as_map();
    EXPECT_EQ(entry.at("serial_number"), Value("00131"));
    EXPECT_EQ(entry.at("model"), Value("PRB"));
    EXPECT_EQ(entry.at("log_path"), Value("logs"));
    EXPECT_EQ(entry.at("note"), Value("")); // optional and empty
}

TEST_F(ProbeModule, TheModuleRefusalReachesTheOperator) {
    DialogInstrumentCreate dialog(store(), "probe");
    // An empty file makes derive_identity throw SetupRefused, and its message is the text the
    // operator sees.
    set_text(dialog, "le_device_file", QString::fromStdString(device_file("")));
    BoxAnswerer boxes;
    click(dialog, "button_save");

    ASSERT_EQ(boxes.seen().size(), 1u);
    EXPECT_EQ(boxes.seen()[0].text, "Unable to parse probe device file.");
    EXPECT_TRUE(stored_instruments().empty());
}

TEST_F(ProbeModule, UpdateFillsOptionalFieldsAndLetsTheModuleShowTheRest) {
    write_instruments({{"u-1", Map{{"module", "probe"},
                                   {"device_file", "/dev/probe"},
                                   {"note", "left bank"},
                                   {"channels", List{1, 2, 3}}}}});
    DialogInstrumentUpdate dialog(store(), "u-1");
    // The le_optional_ prefix still maps the field to the note key, both when saving and when
    // filling.
    EXPECT_EQ(text_of(dialog, "le_optional_note"), "left bank");
    EXPECT_EQ(dialog.findChild<QLabel*>("label_channels")->text(), "3");
}
