// The Ontrak setup form: the ADU model rules and the save rule.
#include "app/setup/dialog_instrument_setup.h"
#include "setup_test_support.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

class OntrakSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_ontrak.ui");
    }
    // Finds a child of type T by name. A miss is recorded as a test failure but still returns
    // nullptr, so later use by the caller would crash.
    template <typename T> static T* control(QWidget& dialog, const char* name) {
        T* found = dialog.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    // Picks an item by its text. findText gives -1 for an unknown text, which would clear the
    // selection.
    static void choose(QWidget& dialog, const char* combo, const char* text) {
        auto* box = control<QComboBox>(dialog, combo);
        box->setCurrentIndex(box->findText(text));
    }
    // Saves with a serial number and log folder; the boxes shown.
    std::vector<SeenBox> save(DialogInstrumentCreate& dialog) {
        set_text(dialog, "le_serial_number", "B01234");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
        BoxAnswerer boxes;
        click(dialog, "button_save");
        return boxes.seen();
    }
};

} // namespace

TEST_F(OntrakSetup, ModelRulesDecideWhatTheFormOffers) {
    DialogInstrumentCreate dialog(store(), "ontrak");
    auto* relay1 = control<QCheckBox>(dialog, "checkbox_relay1_enabled");
    EXPECT_FALSE(relay1->isEnabled()); // ADU100 first
    EXPECT_TRUE(control<QGroupBox>(dialog, "group_box_analog")->isEnabled());

    // With two-wire on relay 0, moving to ADU200 keeps relay 1 disabled. Relay 2 and the analog
    // group then follow the new model.
    choose(dialog, "combobox_relay0_mode", "Switch (two-wire)");
    choose(dialog, "combobox_model", "ADU200");
    EXPECT_FALSE(relay1->isEnabled()); // relay 0 drives relay 1 as well
    EXPECT_TRUE(control<QCheckBox>(dialog, "checkbox_relay2_enabled")->isEnabled());
    EXPECT_FALSE(control<QGroupBox>(dialog, "group_box_analog")->isEnabled());
    // Going back to Pump frees relay 1. Ticking it and returning to two-wire disables it and also
    // clears the tick.
    choose(dialog, "combobox_relay0_mode", "Pump");
    EXPECT_TRUE(relay1->isEnabled());
    relay1->setChecked(true);
    choose(dialog, "combobox_relay0_mode", "Switch (two-wire)");
    EXPECT_FALSE(relay1->isEnabled());
    EXPECT_FALSE(relay1->isChecked());

    // ADU222 turns off flowmeters, the low-flow alarm and relay 2 together.
    choose(dialog, "combobox_model", "ADU222");
    EXPECT_FALSE(control<QGroupBox>(dialog, "group_box_flowmeters")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(dialog, "checkbox_low_flow_alarm_enabled")->isEnabled());
    EXPECT_FALSE(control<QCheckBox>(dialog, "checkbox_relay2_enabled")->isEnabled());

    // The range label updates as soon as the gain changes, and the unit changes with it:
    // millivolts at gain 5, volts at gain 1.
    control<QSpinBox>(dialog, "spinbox_analog_channel0_gain")->setValue(5);
    EXPECT_EQ(control<QLabel>(dialog, "label_analog_channel0_input_range")->text(), "0 - 78.12mV");
    control<QSpinBox>(dialog, "spinbox_analog_channel2_gain")->setValue(1);
    EXPECT_EQ(control<QLabel>(dialog, "label_analog_channel2_input_range")->text(), "0 - 10V");
}

TEST_F(OntrakSetup, SavesRelaysCountersAndAnalogChannels) {
    DialogInstrumentCreate dialog(store(), "ontrak");
    // Only the interface and counter 2 are changed. Every other value checked below is the form's
    // default on ADU100.
    choose(dialog, "combobox_interface", "serial");
    control<QCheckBox>(dialog, "checkbox_event_counter_channel2_enabled")->setChecked(true);
    control<QSpinBox>(dialog, "spinbox_event_counter_channel2_k_factor")->setValue(2000);
    EXPECT_TRUE(save(dialog).empty());
    const Map stored = stored_instruments();
    ASSERT_EQ(stored.size(), 1u);
    const Map& entry = stored.begin()->second.as_map();
    EXPECT_EQ(entry.at("manufacturer"), Value("Ontrak"));
    EXPECT_EQ(entry.at("model"), Value("ADU100"));
    EXPECT_EQ(entry.at("serial_number"), Value("B01234"));
    EXPECT_EQ(entry.at("interface"), Value("serial"));
    EXPECT_EQ(entry.at("relay0_enabled"), Value(true));
    EXPECT_EQ(entry.at("relay0_mode"), Value("Switch"));
    EXPECT_EQ(entry.at("relay1_enabled"), Value(false));
    // Counter 0 is on by default with k-factor 1381, so adding counter 2 gives indices 0, 2 and
    // k-factors 1381, 2000 in the same order.
    EXPECT_EQ(entry.at("event_counter_channels_enabled"),
              Value(List{std::int64_t{0}, std::int64_t{2}}));
    EXPECT_EQ(entry.at("event_counter_k_factors"),
              Value(List{std::int64_t{1381}, std::int64_t{2000}}));
    EXPECT_EQ(entry.at("low_flow_alarm_enabled"), Value(true));
    // Analog channel 2 is on by default with gain 2.
    EXPECT_EQ(entry.at("analog_channels_enabled"), Value(List{std::int64_t{2}}));
    EXPECT_EQ(entry.at("analog_channels_gains"), Value(List{std::int64_t{2}}));
}

TEST_F(OntrakSetup, RefusesAnEmptyOrImpossibleSelection) {
    {
        DialogInstrumentCreate dialog(store(), "ontrak");
        // Two-wire on the default ADU100 is accepted by the form but refused when saving.
        choose(dialog, "combobox_relay0_mode", "Switch (two-wire)");
        const auto boxes = save(dialog);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Switch (two-wire) is not supported by ADU100.");
    }
    {
        DialogInstrumentCreate dialog(store(), "ontrak");
        // Turning off the three default selections leaves nothing to switch, count or measure.
        for (const char* box :
             {"checkbox_relay0_enabled", "checkbox_event_counter_channel0_enabled",
              "checkbox_analog_channel2_enabled"})
            control<QCheckBox>(dialog, box)->setChecked(false);
        const auto boxes = save(dialog);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text,
                  "At least one switch, one flowmeter, or one analog channel must be selected.");
    }
    // Neither refused dialog stored anything.
    EXPECT_TRUE(stored_instruments().empty());
}
