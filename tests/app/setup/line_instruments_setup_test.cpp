// The DATAQ and NMEA setup forms: what they save is what their drivers accept.
#include "app/setup/dialog_instrument_setup.h"
#include "instruments/driver_table.h"
#include "setup_test_support.h"

#include <QCheckBox>
#include <QLineEdit>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Both the DATAQ and NMEA forms are registered, so this one fixture serves tests for either
// module.
class LineInstrumentSetup : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        add_form("setup_dataq.ui");
        add_form("setup_nmea.ui");
    }

    // Identity and log path are shared by both forms. Each test types its module's own fields.
    void fill_common(QWidget& dialog) {
        set_text(dialog, "le_manufacturer", "Maker");
        set_text(dialog, "le_model", "Model");
        set_text(dialog, "le_serial_number", "7");
        set_text(dialog, "le_log_path", QString::fromStdString(folder_.string()));
    }

    // Reads the stored file again and returns the entry under the dialog's uuid. at() throws if
    // the save stored nothing under that key.
    Map saved(const DialogInstrumentSetup& dialog) {
        return stored_instruments().at(dialog.cfg_uuid().toStdString()).as_map();
    }

    // The saved entry loads in its driver.
    void expect_driver_accepts(const Map& entry) {
        // The driver is built from the saved map with the uuid "u". A throw means the dialog saved
        // something the driver refuses.
        InstrumentSignals signal;
        EXPECT_NO_THROW(make_instrument("u", entry, signal));
    }
};

// A free helper that can ASSERT on a missing box and return early. The name is streamed into the
// failure message so the missing box is named.
void tick(QWidget& dialog, const char* name) {
    auto* box = dialog.findChild<QCheckBox*>(name);
    ASSERT_NE(box, nullptr) << name;
    box->setChecked(true);
}

} // namespace

TEST_F(LineInstrumentSetup, DataqSavesChannelsAndRefusesAnEquationTheDriverWouldRefuse) {
    DialogInstrumentCreate dialog(store(), "dataq");
    fill_common(dialog);
    // Channels 1 and 3 on the form are saved as the zero-based indices 0 and 2.
    tick(dialog, "checkbox_channel1_enabled");
    tick(dialog, "checkbox_channel3_enabled");
    // The surrounding spaces are trimmed on save. Unnamed channels are saved as empty strings,
    // which gives eight names in all.
    set_text(dialog, "optional_le_channel1_name", " pH probe ");
    set_text(dialog, "le_variable_names", "squared");
    set_text(dialog, "le_variable_units", "V2");
    set_text(dialog, "le_variable_precision", "%.2f");
    // The ^ operator is refused with the driver's hint. The dialog stays open, so the same form
    // can be saved again once the equation is changed.
    set_text(dialog, "le_variable_equations", "c[1]^2");
    {
        // The inner scope ends this answerer before the next one is made, so each save's boxes are
        // counted apart.
        BoxAnswerer boxes;
        click(dialog, "button_save");
        ASSERT_EQ(boxes.seen().size(), 1U);
        EXPECT_EQ(boxes.seen()[0].text,
                  "Invalid equation 'c[1]^2': unsupported operator '^': use ** for power");
        EXPECT_NE(dialog.result(), QDialog::Accepted);
    }
    set_text(dialog, "le_variable_equations", "c[1]**2");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map entry = saved(dialog);
    EXPECT_EQ(entry.at("channels_enabled"), Value(List{0, 2}));
    EXPECT_EQ(entry.at("channels_names"), Value(List{"pH probe", "", "", "", "", "", "", ""}));
    EXPECT_EQ(entry.at("variable_equations"), Value(List{"c[1]**2"}));
    // Neither logger box was touched, so these are the values DATAQ saves by default.
    EXPECT_EQ(entry.at("log_raw"), Value(false));
    EXPECT_EQ(entry.at("log_products"), Value(true));
    expect_driver_accepts(entry);

    // Opening the stored entry in an update dialog must show the ticks, the trimmed name and the
    // equation again, so saving and filling agree.
    DialogInstrumentUpdate update(store(), dialog.cfg_uuid());
    EXPECT_TRUE(update.findChild<QCheckBox*>("checkbox_channel1_enabled")->isChecked());
    EXPECT_FALSE(update.findChild<QCheckBox*>("checkbox_channel2_enabled")->isChecked());
    EXPECT_TRUE(update.findChild<QCheckBox*>("checkbox_channel3_enabled")->isChecked());
    EXPECT_EQ(text_of(update, "optional_le_channel1_name"), "pH probe");
    EXPECT_EQ(text_of(update, "le_variable_equations"), "c[1]**2");
}

TEST_F(LineInstrumentSetup, DataqNeedsAChannelButNoVariables) {
    DialogInstrumentCreate dialog(store(), "dataq");
    fill_common(dialog);
    {
        BoxAnswerer boxes;
        click(dialog, "button_save");
        ASSERT_EQ(boxes.seen().size(), 1U);
        EXPECT_EQ(boxes.seen()[0].text, "At least one channel must be enabled.");
        EXPECT_EQ(boxes.seen()[0].details, "Nothing to log if no channels are enabled.");
    }
    // Channel 8 alone is enough. No variables were typed, and the resulting empty variable_names
    // list is still accepted by the driver.
    tick(dialog, "checkbox_channel8_enabled");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map entry = saved(dialog);
    EXPECT_EQ(entry.at("variable_names"), Value(List{}));
    expect_driver_accepts(entry);
}

TEST_F(LineInstrumentSetup, NmeaAllowsTextFieldsAndDefaultsThePrecision) {
    DialogInstrumentCreate dialog(store(), "nmea");
    fill_common(dialog);
    set_text(dialog, "le_variable_names", "latitude, timestamp");
    // double is not an accepted NMEA type, so the first save is refused.
    set_text(dialog, "le_variable_types", "float, double");
    set_text(dialog, "le_variable_units", "deg, hhmmss");
    {
        BoxAnswerer boxes;
        click(dialog, "button_save");
        ASSERT_EQ(boxes.seen().size(), 1U);
        EXPECT_EQ(boxes.seen()[0].text, "Invalid variable type");
    }
    // str is accepted here, unlike in the generic form's refusal cases.
    set_text(dialog, "le_variable_types", "float, str");
    BoxAnswerer boxes;
    click(dialog, "button_save");
    EXPECT_TRUE(boxes.seen().empty());
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const Map entry = saved(dialog);
    // No precision was typed, so each of the two variables gets "%s".
    EXPECT_EQ(entry.at("variable_precision"), Value(List{"%s", "%s"}));
    expect_driver_accepts(entry);
}
