// The Ontrak relay panels on the offscreen platform: they set the schedules of the driver's
// relays, which the driver's reader applies.
#include "widgets/relay_panels.h"

#include "../instruments/temp_dir.h"
#include "common/utc_time.h"
#include "instruments/ontrak.h"
#include "widgets/form_loader.h"
#include "widgets/panel_factory.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include <memory>

namespace selkora {
namespace {

// Each test builds a real Ontrak driver with relay 0 as a Switch and relay 1 as a Pump, no analog
// or counter channels, and its logs in a temporary folder with raw and product logging off.
class RelayPanels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        set_forms_directory(std::filesystem::path(SELKORA_FIXTURES).parent_path().parent_path() /
                            "resources");
        register_signal_types();
        static int argc = 1;
        static char name[] = "relay-panel-tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // setup() is called right after construction, before any panel is made, so the relays the
    // panels read from the driver already exist.
    void SetUp() override {
        cfg_ = Map{{"module", "ontrak"},
                   {"model", "ADU208"},
                   {"serial_number", "B01234"},
                   {"interface", "usb"},
                   {"relay0_enabled", true},
                   {"relay0_mode", "Switch"},
                   {"relay1_enabled", true},
                   {"relay1_mode", "Pump"},
                   {"event_counter_channels_enabled", List{}},
                   {"event_counter_k_factors", List{}},
                   {"analog_channels_enabled", List{}},
                   {"analog_channels_gains", List{}},
                   {"log_path", dir_.str()},
                   {"log_raw", false},
                   {"log_products", false}};
        // cfg_ is kept as a member so a test can change it and call setup() again.
        driver_ = std::make_unique<Ontrak>("uuid", cfg_, signal_);
        driver_->setup(cfg_);
    }

    // The id chooses which of the driver's relays the panel controls; the panel has no parent, so
    // the returned unique_ptr owns it.
    std::unique_ptr<GenericWidget> panel(const char* kind, int id) {
        return std::unique_ptr<GenericWidget>(
            make_panel(kind, *driver_, Map{{"id", std::int64_t{id}}}, nullptr));
    }

    // EXPECT_NE rather than ASSERT_NE, because gtest's fatal assertions can only be used in
    // functions that return void; a missing control is still reported by its name.
    template <typename T> static T* control(QWidget& panel, const char* name) {
        T* found = panel.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Members are destroyed in reverse order, so driver_ goes first while signal_ and the
    // temporary folder holding its logs still exist.
    TempDir dir_;
    InstrumentSignals signal_;
    Map cfg_;
    std::unique_ptr<Ontrak> driver_;
};

} // namespace

// Each relay gets both kinds of panel, but only the one that matches its mode is shown; the group
// box title gives the mode and the relay's id.
TEST_F(RelayPanels, EachRelayShowsThePanelOfItsMode) {
    const auto flow0 = panel("FlowControlWidget", 0), flow1 = panel("FlowControlWidget", 1);
    const auto pump0 = panel("PumpControlWidget", 0), pump1 = panel("PumpControlWidget", 1);
    EXPECT_FALSE(flow0->isHidden());
    EXPECT_TRUE(flow1->isHidden());
    EXPECT_TRUE(pump0->isHidden());
    EXPECT_FALSE(pump1->isHidden());
    EXPECT_EQ(control<QGroupBox>(*flow0, "group_box_instrument_control")->title(), "Switch 0");
    EXPECT_EQ(control<QGroupBox>(*pump1, "group_box_pump_control")->title(), "Pump 1");

    // After a setup change the panels follow the new modes.
    cfg_["relay0_mode"] = "Pump";
    // The one-wire switch mode also shows the flow panel, and relay 0, now a pump, is set to the
    // hourly schedule.
    cfg_["relay1_mode"] = "Switch (one-wire)";
    driver_->setup(cfg_);
    for (GenericWidget* p : {flow0.get(), flow1.get(), pump0.get(), pump1.get()})
        p->reset();
    EXPECT_TRUE(flow0->isHidden());
    EXPECT_FALSE(flow1->isHidden());
    EXPECT_FALSE(pump0->isHidden());
    EXPECT_EQ(driver_->relays[0]->mode, Relay::HOURLY);
}

// The four radio buttons set the modes ON, OFF, HOURLY and INTERVAL; the schedule box is enabled
// only for the timed modes, and its first spin box means the start minute in hourly mode and the
// off time in interval mode.
TEST_F(RelayPanels, SwitchModesAndTimings) {
    const auto flow = panel("FlowControlWidget", 0);
    Relay& relay = *driver_->relays[0];
    auto* first = control<QSpinBox>(*flow, "spinbox_instrument_control_filter_start_every");
    auto* duration = control<QSpinBox>(*flow, "spinbox_instrument_control_filter_duration");
    auto* schedule = control<QGroupBox>(*flow, "group_box_instrument_control_filter_schedule");

    control<QRadioButton>(*flow, "radio_instrument_control_filter")->click();
    EXPECT_EQ(relay.mode, Relay::ON);
    EXPECT_FALSE(schedule->isEnabled());
    control<QRadioButton>(*flow, "radio_instrument_control_total")->click();
    EXPECT_EQ(relay.mode, Relay::OFF);

    control<QRadioButton>(*flow, "radio_instrument_control_hourly")->click();
    EXPECT_EQ(relay.mode, Relay::HOURLY);
    EXPECT_TRUE(schedule->isEnabled());
    EXPECT_EQ(control<QLabel>(*flow, "label_instrument_control_filter_start_every")->text(),
              "Start at minute");
    first->setValue(15);
    duration->setValue(10);
    // In hourly mode the first box sets the minute the relay starts and the second sets how long
    // it stays on.
    EXPECT_EQ(relay.hourly_start_at, 15);
    EXPECT_EQ(relay.on_duration, 10);

    // Interval: off now, on after the 30 minutes of the first box, for 10 minutes.
    control<QRadioButton>(*flow, "radio_instrument_control_interval")->click();
    EXPECT_EQ(control<QLabel>(*flow, "label_instrument_control_filter_start_every")->text(),
              "Every (min)");
    first->setValue(30);
    EXPECT_EQ(relay.mode, Relay::INTERVAL);
    EXPECT_EQ(relay.off_duration, 30);
    const double now = now_utc_seconds();
    // One second past each edge: now + 1 falls in the 30 minutes off, now + 1801 s falls in the 10
    // minutes on, and now + 2401 s is after them.
    EXPECT_FALSE(relay.wanted(now + 1));
    EXPECT_TRUE(relay.wanted(now + 30 * 60 + 1));
    EXPECT_FALSE(relay.wanted(now + 40 * 60 + 1));
}

// The pump's spin box sets only the on time; the start stays at minute 0 of each hour, and the
// toggle button switches between forced ON (upper-case text) and the hourly schedule.
TEST_F(RelayPanels, PumpForcedOnAndBackToItsSchedule) {
    const auto pump = panel("PumpControlWidget", 1);
    Relay& relay = *driver_->relays[1];
    auto* button = control<QPushButton>(*pump, "pb_toggle_pump");
    control<QSpinBox>(*pump, "spinbox_pump_on")->setValue(20);
    EXPECT_EQ(relay.hourly_start_at, 0);
    EXPECT_EQ(relay.on_duration, 20);
    button->click();
    EXPECT_EQ(relay.mode, Relay::ON);
    EXPECT_EQ(button->text(), "FORCE PUMP ON");
    button->click();
    EXPECT_EQ(relay.mode, Relay::HOURLY);
    EXPECT_EQ(button->text(), "Force Pump On");
    // A reset puts the pump back on its schedule even while the button is pressed in.
    button->click();
    pump->reset();
    EXPECT_EQ(relay.mode, Relay::HOURLY);
}

} // namespace selkora
