// The main window driven through the instrument's signals, offscreen.
#include "gui_test_support.h"

#include "../instruments/ontrak/ontrak_entry.h"
#include "app/main_window.h"
#include "instruments/driver_table.h"
#include "instruments/instrument_gui_members.h"
#include "widgets/generic_widget.h"
#include "widgets/message_box_alarm.h"
#include "widgets/spectrum_plot.h"
#include "widgets/time_series_plot.h"

#include <QApplication>
#include <QDockWidget>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QWheelEvent>

#include <pty.h>
#include <unistd.h>

#include <cmath>

namespace selkora {
namespace {

using namespace selkora::testing;

// A generic instrument that also offers the members drivers add for the window.
class GuiDriver : public Instrument, public InstrumentGuiMembers {
public:
    // The uuid is fixed, and the entry and signals go straight to Instrument, so every window in
    // this file is bound to the same generic instrument.
    GuiDriver(const Map& cfg, InstrumentSignals& signal) : Instrument("uuid-gui", cfg, signal) {}
    // Reports whatever a test stored in kvs_warning, so the calibration test can make the serial
    // number check complain without real heads.
    std::string check_kvs_sn() const override { return kvs_warning; }
    std::string kvs_warning;
};

// Each test builds its own temporary folder, configuration file, signal hub and manual clock, so
// tests share no state.
class MainWindowTest : public ::testing::Test {
protected:
    // Widgets can only be created once a QApplication exists, so this runs before bind() builds
    // any window.
    void SetUp() override { ensure_qt_application(); }

    // Builds the driver, lets `adjust` set its flags and members, then binds the window.
    void bind(const std::function<void(GuiDriver&)>& adjust = {}) {
        // The driver reads the generic entry written for the temporary folder, then is set up from
        // its own configuration.
        driver = std::make_unique<GuiDriver>(generic_entry(folder.path().string()), signal);
        driver->setup(driver->cfg());
        // This runs after setup() and before the window exists, so the flags and member lists it
        // changes are in place when init_instrument reads the driver.
        if (adjust)
            adjust(*driver);
        window = std::make_unique<MainWindow>(cfg);
        // The clock is set before init_instrument, so all timing seen by the window, such as
        // redraw spacing, gap breaks and highlight expiry, follows the manual clock.
        window->set_clock(clock);
        window->init_instrument(*driver);
    }

    // Looks a label up by object name. text() dereferences the result, so a misspelt name crashes
    // the test instead of failing it.
    QLabel* label(const char* name) { return window->findChild<QLabel*>(name); }
    QString text(const char* name) { return label(name)->text(); }

    // Members are built in the order they are declared. `folder` therefore exists before `cfg`
    // takes a path inside it. On teardown the order reverses, so `window` is destroyed before
    // `driver`, and both are destroyed before `signal`.
    TempFolder folder;
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    InstrumentSignals signal;
    ManualClock clock;
    std::unique_ptr<GuiDriver> driver;
    std::unique_ptr<MainWindow> window;
};

// The packets arrive at 0, 0.04 and 0.08 s. All three fall inside one tenth of a second, so they
// are buffered and drawn together once.
TEST_F(MainWindowTest, ThreePacketsWithinATenthOfASecondAreBufferedAndDrawnOnce) {
    bind();
    for (int i = 0; i < 3; ++i) {
        // The three values feed three traces. The first trace takes 20, 21, 22 in turn, which is
        // what the buffer check below reads back.
        emit signal.new_ts_data({20.0 + i, 4.0, 1.0}, clock.now());
        clock.advance(0.04);
    }
    const TimeSeriesPlot* plot = window->time_series_plot();
    EXPECT_EQ(plot->redraw_count(), 1);
    EXPECT_EQ(plot->trace_count(), 3u);
    EXPECT_EQ(plot->trace_buffer(0).get(3), (std::vector<double>{20, 21, 22}));
    // Buffer slots that were never filled read as NaN.
    EXPECT_TRUE(std::isnan(plot->trace_buffer(0).getleft()[0]));
    EXPECT_EQ(plot->graph(0)->name(), "temp (degC)");

    // The clock is at 0.12 s after the loop, and 0.37 s after this advance. That is well past the
    // tenth of a second, so the fourth packet is drawn at once as the second redraw.
    clock.advance(0.25);
    emit signal.new_ts_data({23, 4, 1}, clock.now());
    EXPECT_EQ(plot->redraw_count(), 2);
    EXPECT_EQ(plot->graph(0)->data()->size(), 4);
}

// The Ontrak driver derives its variables from its relays and channels: the plot's legend comes
// from the same list as the values, not from the stored entry.
TEST_F(MainWindowTest, OntrakValuesReachThePlotUnderTheDriversOwnNames) {
    // This test builds no GuiDriver through bind(). The window is bound directly to an Ontrak
    // instrument made from an adu208 entry.
    const auto ontrak = make_instrument("uuid-ontrak", adu208(folder.path().string()), signal);
    window = std::make_unique<MainWindow>(cfg);
    window->set_clock(clock);
    window->init_instrument(*ontrak);
    for (int i = 0; i < 3; ++i) {
        emit signal.new_ts_data({1.0, 0.0, 3.0 + i}, clock.now());
        // The packets are 0.3 s apart, so each one is drawn, and the flow trace ends with three
        // points.
        clock.advance(0.3);
    }
    const TimeSeriesPlot* plot = window->time_series_plot();
    ASSERT_EQ(plot->trace_count(), 3u);
    EXPECT_EQ(plot->graph(0)->name(), "Pump(0) (0=OFF|1=ON)");
    EXPECT_EQ(plot->graph(2)->name(), "Flow(0) (L/min)");
    EXPECT_EQ(plot->graph(2)->data()->size(), 3);
    // `ontrak` is a local and is destroyed at the end of the test body, before the fixture's
    // members. Resetting the window here keeps the window from outliving the instrument it was
    // bound to.
    window.reset();
}

TEST_F(MainWindowTest, SignalRangeFollowsTheDataUntilTheOperatorZooms) {
    bind();
    TimeSeriesPlot* plot = window->time_series_plot();
    emit signal.new_ts_data({10, 4, 1}, clock.now());
    clock.advance(1);
    emit signal.new_ts_data({30, 4, 1}, clock.now());
    // Before any zoom, the vertical range grows to the largest value seen, 30.
    EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, 30);

    // This is one wheel notch, a vertical angle delta of 120, over the plot. The plot treats it as
    // the operator zooming.
    QWheelEvent wheel(QPointF(50, 50), plot->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(plot, &wheel);
    EXPECT_FALSE(plot->signal_range_automatic());
    const QCPRange zoomed = plot->yAxis->range();
    clock.advance(1);
    emit signal.new_ts_data({90, 4, 1}, clock.now());
    // After the zoom the range stays where the operator left it, even when a far larger value of
    // 90 arrives.
    EXPECT_EQ(plot->yAxis->range(), zoomed);
    EXPECT_GT(plot->xAxis->range().upper, clock.now() - 0.5); // time still follows
}

TEST_F(MainWindowTest, InfinitiesAreDrawnAsZeroAndMissingValuesAreLeftOut) {
    bind();
    // The first trace gets an infinity and is drawn as a single point at 0. The second gets NaN
    // and receives no point at all.
    emit signal.new_ts_data({INFINITY, NAN, 1}, clock.now());
    const TimeSeriesPlot* plot = window->time_series_plot();
    ASSERT_EQ(plot->graph(0)->data()->size(), 1);
    EXPECT_EQ(plot->graph(0)->data()->at(0)->value, 0);
    EXPECT_EQ(plot->graph(1)->data()->size(), 0);
}

// Samples arrive at 0, 1, 2 and 3 s. The clock then reaches 13 s, and two more samples come at 13
// and 14 s. The ten second gap gets a NaN point keyed between 3 and 13, which breaks each line
// there.
TEST_F(MainWindowTest, APauseInTheDataBreaksEveryLine) {
    bind();
    const TimeSeriesPlot* plot = window->time_series_plot();
    for (int i = 0; i < 4; ++i) {
        emit signal.new_ts_data({10.0 + i, 4, 1}, clock.now());
        clock.advance(1);
    }
    clock.advance(9); // ten seconds without data
    for (int i = 0; i < 2; ++i) {
        emit signal.new_ts_data({20.0 + i, 4, 1}, clock.now());
        clock.advance(1);
    }
    for (int trace = 0; trace < 3; ++trace) {
        const auto data = plot->graph(trace)->data();
        ASSERT_EQ(data->size(), 7) << trace; // six samples and one break
        EXPECT_TRUE(std::isnan(data->at(4)->value));
        EXPECT_GT(data->at(4)->key, data->at(3)->key);
        EXPECT_LT(data->at(4)->key, data->at(5)->key);
    }
    // The top of the range, 21, is the largest value plotted. The NaN break does not count.
    EXPECT_DOUBLE_EQ(plot->yAxis->range().upper, 21);
}

TEST_F(MainWindowTest, DataThatDoNotMatchTheLegendAreNotPlotted) {
    bind();
    // Two values against a three-name legend are dropped without creating any buffer. The next,
    // matching, packet creates all three traces.
    emit signal.new_ts_data({1, 2}, clock.now());
    EXPECT_FALSE(window->time_series_plot()->has_buffers());
    emit signal.new_ts_data({1, 2, 3}, clock.now());
    EXPECT_EQ(window->time_series_plot()->trace_count(), 3u);
}

// Of the names a, b and c, only "a" starts out selected, so the first packet carries a single
// value.
TEST_F(MainWindowTest, ChannelSelectionResetRebuildsTheTracesWithTheNewLegend) {
    bind([](GuiDriver& d) {
        d.widget_select_channel_enabled = true;
        d.widget_active_timeseries_variables_names = {"a", "b", "c"};
        d.widget_active_timeseries_variables_selected = std::vector<std::string>{"a"};
    });
    emit signal.new_ts_data({1}, clock.now());
    clock.advance(1);
    driver->widget_active_timeseries_variables_selected = std::vector<std::string>{"a", "c"};
    // The third argument asks the window to rebuild its traces. The new legend is a and c, read
    // from the driver's current selection.
    emit signal.new_ts_data({1, 3}, clock.now(), true);
    const TimeSeriesPlot* plot = window->time_series_plot();
    ASSERT_EQ(plot->trace_count(), 2u);
    EXPECT_EQ(plot->graph(1)->name(), "c");
    EXPECT_EQ(plot->trace_buffer(0).get(2)[1], 1);
    // The rebuilt buffer for "a" holds only the sample sent with the rebuild, so its older slot is
    // NaN.
    EXPECT_TRUE(std::isnan(plot->trace_buffer(0).get(2)[0])); // restarted empty

    // A selection held by the driver makes the window skip a due rebuild, not wait for it.
    std::unique_lock held(driver->active_timeseries_variables_lock);
    emit signal.new_ts_data({1, 3, 5}, clock.now(), true);
    EXPECT_EQ(plot->trace_count(), 2u);
}

TEST_F(MainWindowTest, StatusUpdateAndLogRollOverResetTheCounters) {
    bind();
    for (int i = 0; i < 4; ++i) {
        emit signal.packet_received();
        emit signal.packet_logged();
    }
    emit signal.packet_corrupted();
    // The counters only grow between status updates: four packets received and logged, and one
    // corrupted.
    EXPECT_EQ(text("label_packets_received"), "4");
    EXPECT_EQ(text("label_packets_logged"), "4");
    EXPECT_EQ(text("label_packets_corrupted"), "1");

    emit signal.packet_received();
    emit signal.status_update(); // the writer opened its next file
    // A status update sets all three labels back to 0, even though a fifth packet had just been
    // received.
    EXPECT_EQ(text("label_packets_received"), "0");
    EXPECT_EQ(text("label_packets_logged"), "0");
    EXPECT_EQ(text("label_packets_corrupted"), "0");
    emit signal.packet_logged();
    // After the reset, a single logged packet shows 1 as both received and logged.
    EXPECT_EQ(text("label_packets_received"), "1");
    EXPECT_EQ(text("label_packets_logged"), "1");
}

// Corruptions come at 0 s and at 3 s. Only the second, within the window of the first, turns the
// label bold red.
TEST_F(MainWindowTest, CorruptedPacketsCloseTogetherAreHighlightedForFiveSeconds) {
    bind();
    emit signal.packet_corrupted();
    EXPECT_EQ(label("label_packets_corrupted")->styleSheet(), "");
    clock.advance(3);
    emit signal.packet_corrupted();
    EXPECT_EQ(label("label_packets_corrupted")->styleSheet(), "font-weight:bold;color: #e0463e;");
    clock.advance(4);
    // At 7 s, four seconds after the second corruption, the highlight remains.
    emit signal.packet_received();
    EXPECT_EQ(label("label_packets_corrupted")->styleSheet(), "font-weight:bold;color: #e0463e;");
    clock.advance(2);
    // At 9 s, six seconds after it, the next packet event restores the normal style. The style is
    // re-checked when packets arrive, not on a timer.
    emit signal.packet_received();
    EXPECT_EQ(label("label_packets_corrupted")->styleSheet(), "font-weight:normal;color: #26292C;");
}

TEST_F(MainWindowTest, DataTimeoutAlarmIsShownOnceAndHiddenWhenDataFlowAgain) {
    bind();
    MessageBoxAlarm* alarm = window->alarm_box();
    emit signal.alarm(true);
    ASSERT_TRUE(alarm->active());
    EXPECT_TRUE(alarm->isVisible());
    // The alarm text ends with the instrument's name and port from the generic entry.
    EXPECT_TRUE(alarm->text().endsWith("Instument: GEN 042\nPort: com\n\n"));
    EXPECT_TRUE(alarm->sound_playing());
    EXPECT_EQ(alarm->windowTitle(), "Selkora: Data Timeout Alarm");

    // A custom alarm arriving while the timeout alarm is active leaves a text that begins "An
    // error occurred".
    emit signal.alarm_custom("Pump stalled", "Check the pump.");
    EXPECT_TRUE(alarm->text().startsWith("An error occurred"));

    // alarm(false) hides the box and stops the sound.
    emit signal.alarm(false);
    EXPECT_FALSE(alarm->active());
    EXPECT_FALSE(alarm->isVisible());
    EXPECT_FALSE(alarm->sound_playing());
}

// This is the reverse order of the previous test. When a custom alarm is already showing, a
// timeout keeps the custom text and starts no sound.
TEST_F(MainWindowTest, TimeoutDuringACustomAlarmKeepsTheCustomText) {
    bind();
    emit signal.alarm_custom("Pump stalled", "Check the pump.");
    emit signal.alarm(true);
    EXPECT_EQ(window->alarm_box()->text(), "Pump stalled");
    EXPECT_FALSE(window->alarm_box()->sound_playing());
}

TEST_F(MainWindowTest, FailingLogWritesShowUntilWritingWorksAgain) {
    bind();
    int master = -1, slave = -1;
    char name[256];
    // A pseudo-terminal gives the driver a real port path to open without hardware. `name`
    // receives the path of the slave side.
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    driver->open(Map{{"port", std::string(name)}, {"baudrate", 19200}, {"timeout", 0.1}});
    driver->log_start();
    // The generic entry logs both raw data and products, which the status label reports.
    EXPECT_EQ(text("label_status"), "Logging (raw & prod)");

    const QString failure = "Unable to write the log files: Unable to write file GEN042.raw: No "
                            "space left on device";
    // On failure, the short status gets a suffix, the full message goes to its tooltip, and the
    // alarm box shows it as informative text with sound.
    emit signal.log_failure(true, failure);
    EXPECT_EQ(text("label_status"), "Logging (raw & prod): writing fails");
    EXPECT_EQ(label("label_status")->toolTip(), failure);
    MessageBoxAlarm* alarm = window->alarm_box();
    ASSERT_TRUE(alarm->active());
    EXPECT_EQ(alarm->informativeText(), failure);
    EXPECT_TRUE(alarm->sound_playing());

    // Recovery restores the plain status and clears the alarm. The recovery message goes to a
    // separate box named log_failure_note.
    emit signal.log_failure(false,
                            "Writing the log files works again; 12 records were not written.");
    EXPECT_EQ(text("label_status"), "Logging (raw & prod)");
    EXPECT_FALSE(alarm->active());
    const auto* note = window->findChild<QMessageBox*>("log_failure_note");
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), "Writing the log files works again; 12 records were not written.");
    // The driver closes its port before both pseudo-terminal descriptors are closed.
    driver->close();
    ::close(master);
    ::close(slave);
}

TEST_F(MainWindowTest, SecondaryDockWidensAndNarrowsTheWindow) {
    bind();
    auto* dock = window->findChild<QDockWidget*>("dock_widget_secondary");
    EXPECT_TRUE(dock->isHidden());
    const int width = window->width();

    driver->widget_metadata_enabled = true;
    // toggle_secondary_dock reads the metadata flag instead of flipping visibility. With the flag
    // set, it shows the dock and widens the window by 207 pixels.
    window->toggle_secondary_dock();
    EXPECT_FALSE(dock->isHidden());
    EXPECT_EQ(window->width(), width + 207);
    window->toggle_secondary_dock(); // already shown: no second widening
    EXPECT_EQ(window->width(), width + 207);

    driver->widget_metadata_enabled = false;
    // With the flag cleared, the dock hides and the width returns to its starting value.
    window->toggle_secondary_dock();
    EXPECT_TRUE(dock->isHidden());
    EXPECT_EQ(window->width(), width);
}

TEST_F(MainWindowTest, FlagsSelectThePanelsOfEachDock) {
    bind([](GuiDriver& d) {
        d.widget_aux_data_enabled = true;
        d.widget_metadata_enabled = true;
        d.widget_aux_data_variable_names = {"battery", "state"};
        d.widget_metadata_keys = {{"frames", {"a", "b"}}};
    });
    // Each enabled flag adds one panel. The aux data panel sits in the primary dock, and the
    // metadata panel sits in the secondary dock, which is then shown.
    ASSERT_EQ(window->panels().size(), 2u);
    EXPECT_EQ(window->panels()[0]->parentWidget()->objectName(), "dock_widget_primary_contents");
    EXPECT_EQ(window->panels()[1]->parentWidget()->objectName(), "dock_widget_secondary_contents");
    EXPECT_FALSE(window->findChild<QDockWidget*>("dock_widget_secondary")->isHidden());
}

TEST_F(MainWindowTest, DisconnectedStatusShowsInRed) {
    bind();
    // Before the port is opened, the status reads "Disconnected", the name label is red, the
    // serial button offers "Open", and logging is disabled.
    EXPECT_EQ(text("label_status"), "Disconnected");
    EXPECT_EQ(window->windowTitle(), "Selkora: GEN 042");
    EXPECT_EQ(label("label_instrument_name")->styleSheet(), "font: 24pt;\ncolor: #e0463e;");
    EXPECT_EQ(text("label_instrument_name"), "GEN 042");
    auto* serial = window->findChild<QPushButton*>("button_serial");
    EXPECT_EQ(serial->text(), "Open");
    EXPECT_FALSE(window->findChild<QPushButton*>("button_log")->isEnabled());
    EXPECT_EQ(window->findChild<QLineEdit*>("le_directory")->text().toStdString(),
              folder.path().string());
    EXPECT_TRUE(text("label_clock").endsWith(" UTC"));
    EXPECT_TRUE(text("label_app_version").startsWith("Selkora v"));
}

TEST_F(MainWindowTest, SpectrumPlotFillsGapsAndTakesItsRangeFromTheWavelengths) {
    bind([](GuiDriver& d) {
        d.spectrum_plot_enabled = true;
        d.spectrum_plot_axis_labels = Map{{"y_label_name", "Radiance"}, {"y_label_units", "W"}};
        d.spectrum_plot_trace_names = {"Lu", "Es"};
        d.spectrum_plot_x_values = {{400, 410, 420, 430}, {400, 500}};
    });
    SpectrumPlot* plot = window->spectrum_plot();
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->xAxis->label(), "Wavelength (nm)");
    EXPECT_EQ(plot->yAxis->label(), "Radiance (W)");
    // The horizontal range runs from the lowest wavelength over all traces, 400, to the highest,
    // 500.
    EXPECT_DOUBLE_EQ(plot->xAxis->range().lower, 400);
    EXPECT_DOUBLE_EQ(plot->xAxis->range().upper, 500);
    EXPECT_DOUBLE_EQ(plot->min_x_span(), 25);
    EXPECT_DOUBLE_EQ(plot->max_x_span(), 100);

    // The first trace gets NaN, 2, NaN, 6 at 400 to 430 nm. The leading gap takes the nearest
    // value, 2. The gap at 420 takes 4, halfway between 2 at 410 and 6 at 430. The second trace
    // has no values and stays empty.
    emit signal.new_spectrum_data({std::vector<double>{NAN, 2, NAN, 6}, std::nullopt});
    auto data = plot->graph(0)->data();
    ASSERT_EQ(data->size(), 4);
    EXPECT_EQ(data->at(0)->value, 2);
    EXPECT_EQ(data->at(2)->value, 4);
    EXPECT_EQ(plot->graph(1)->data()->size(), 0);
    // The central layout holds the spectrum above the time series.
    auto* central = window->findChild<QWidget*>("centralwidget");
    EXPECT_LT(central->layout()->indexOf(plot),
              central->layout()->indexOf(window->time_series_plot()));
}

TEST_F(MainWindowTest, ExitAsksFirstAndClosesTheInstrumentWhenConfirmed) {
    bind();
    window->show();
    QString question;
    // The next message box is answered with "No", and its question is captured. close() then
    // returns false and the window stays visible.
    click_in_next_message_box("No", &question);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(question, "Are you sure you want to exit?");
    EXPECT_TRUE(window->isVisible());

    // Answering "Yes" lets close() succeed and hides the window.
    click_in_next_message_box("Yes");
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(MainWindowTest, CalibrationWarningTurnsTheExitQuestionIntoAWarning) {
    bind([](GuiDriver& d) {
        // With the calibration widget enabled, the warning from check_kvs_sn replaces the plain
        // exit question.
        d.widget_corvex_cal_enabled = true;
        d.kvs_warning = "Serial numbers of the heads do not match the calibration.";
    });
    window->show();
    QString text;
    click_in_next_message_box("No", &text);
    EXPECT_FALSE(window->close());
    EXPECT_EQ(text,
              "Serial numbers of the heads do not match the calibration.\nDo you want to exit "
              "anyway?");
}

} // namespace
} // namespace selkora
