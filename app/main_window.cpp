/*
 * Builds the main window from its form and keeps it in step with one instrument. The constructor
 * gathers the form's controls, starts the one-second clock and wires the buttons. init_instrument
 * then binds the instrument, its connection supervisor and a periodic supervise timer, connects
 * each instrument signal to a handler, and builds the panels and plots. The handlers update the
 * packet counters, status text, colours, plots and alarm box, and each status update resets the
 * counters. Closing asks for confirmation, stops the supervisor and logging, and closes the
 * remaining windows.
 */
#include "app/main_window.h"

#include "common/diag_log.h"
#include "instruments/connection_supervisor.h"
#include "instruments/instrument_gui_members.h"
#include "instruments/log.h"
#include "widgets/form_loader.h"
#include "widgets/generic_widget.h"
#include "widgets/message_box_alarm.h"
#include "widgets/panel_factory.h"
#include "widgets/plot_style.h"
#include "widgets/spectrum_plot.h"
#include "widgets/time_series_plot.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDockWidget>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include <chrono>

namespace selkora {
namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Styles of the corrupted-packet count: normal, and bold red while corrupted packets come close
// together.
const QString NORMAL_CORRUPTED_STYLE =
    QString("font-weight:normal;color: ") + FOREGROUND_COLOR + ";";
const QString HIGHLIGHT_CORRUPTED_STYLE = "font-weight:bold;color: #e0463e;";

} // namespace

MainWindow::MainWindow(Cfg& cfg, QWidget* parent) : QMainWindow(parent), cfg_(cfg) {
    load_main_window_form(this, "main.ui");
    primary_dock_ = form_control<QDockWidget>(this, "dock_widget_primary");
    secondary_dock_ = form_control<QDockWidget>(this, "dock_widget_secondary");
    for (QDockWidget* dock : {primary_dock_, secondary_dock_})
        dock->setTitleBarWidget(new QWidget(dock));
    primary_layout_ = form_control<QVBoxLayout>(this, "docked_widget_primary_layout");
    secondary_layout_ = form_control<QVBoxLayout>(this, "docked_widget_secondary_layout");
    central_layout_ =
        qobject_cast<QVBoxLayout*>(form_control<QWidget>(this, "centralwidget")->layout());
    // Panels and plots are stacked in this layout, so any other layout is refused at start.
    if (!central_layout_)
        throw IoError("Form control centralwidget has no vertical layout");
    instrument_name_ = form_control<QLabel>(this, "label_instrument_name");
    // The label takes the width the layout gives it; the name is fitted to that width.
    instrument_name_->setSizePolicy(QSizePolicy::Ignored,
                                    instrument_name_->sizePolicy().verticalPolicy());
    // The filter fits the name again whenever the label is resized or restyled.
    instrument_name_->installEventFilter(this);
    open_port_ = form_control<QLabel>(this, "label_open_port");
    status_ = form_control<QLabel>(this, "label_status");
    clock_label_ = form_control<QLabel>(this, "label_clock");
    received_label_ = form_control<QLabel>(this, "label_packets_received");
    logged_label_ = form_control<QLabel>(this, "label_packets_logged");
    corrupted_label_ = form_control<QLabel>(this, "label_packets_corrupted");
    filename_ = form_control<QLineEdit>(this, "le_filename");
    directory_ = form_control<QLineEdit>(this, "le_directory");
    setup_button_ = form_control<QPushButton>(this, "button_setup");
    serial_button_ = form_control<QPushButton>(this, "button_serial");
    log_button_ = form_control<QPushButton>(this, "button_log");

    form_control<QLabel>(this, "label_app_version")
        ->setText(QString("Selkora v") + SELKORA_VERSION_TEXT);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, QColor(BACKGROUND_COLOR));
    colours.setColor(QPalette::WindowText, QColor(FOREGROUND_COLOR));
    setPalette(colours);

    auto* clock_timer = new QTimer(this);
    connect(clock_timer, &QTimer::timeout, this, &MainWindow::update_clock);
    clock_timer->start(1000);
    // Fills the clock at once instead of after the first second.
    update_clock();
    connect_buttons();
    alarm_ = new MessageBoxAlarm(this, forms_directory());
}

MainWindow::~MainWindow() = default;

void MainWindow::connect_buttons() {
    connect(setup_button_, &QPushButton::clicked, this, &MainWindow::act_instrument_setup);
    connect(serial_button_, &QPushButton::clicked, this, &MainWindow::act_instrument_interface);
    connect(log_button_, &QPushButton::clicked, this, &MainWindow::act_instrument_log);
    connect(form_control<QPushButton>(this, "button_figure_clear"), &QPushButton::clicked, this,
            &MainWindow::act_clear);
}

void MainWindow::update_clock() {
    clock_label_->setText(qtext(format_utc(now_utc_seconds(), "%H:%M:%S")) + " UTC");
}

void MainWindow::supervise() {
    // Refreshes the status only when a tick reports an event, not on every interval.
    if (supervisor_->tick(clock_->now()) != ConnectionSupervisor::Event::none)
        on_status_update();
}

void MainWindow::init_instrument(Instrument& instrument) {
    instrument_ = &instrument;
    // A copy of the entry; the logging kinds and the fallback variable lists are read from it
    // later.
    entry_ = instrument.cfg();
    supervisor_ = std::make_unique<ConnectionSupervisor>(instrument);
    supervisor_->set_auto_reconnect(auto_reconnect_enabled(entry_));
    auto* supervise_timer = new QTimer(this);
    connect(supervise_timer, &QTimer::timeout, this, &MainWindow::supervise);
    supervise_timer->start(SUPERVISE_INTERVAL_MS);
    show_instrument_name();
    const std::string port = instrument.interface_name();
    // Other interfaces keep the label text the form gave them.
    if (port.starts_with("socket"))
        open_port_->setText("Socket");
    else if (port.starts_with("usb"))
        open_port_->setText("USB Port");

    InstrumentSignals* signal = &instrument.signal();
    connect(signal, &InstrumentSignals::status_update, this, &MainWindow::on_status_update);
    connect(signal, &InstrumentSignals::packet_received, this, &MainWindow::on_packet_received);
    connect(signal, &InstrumentSignals::packet_corrupted, this, &MainWindow::on_packet_corrupted);
    connect(signal, &InstrumentSignals::packet_logged, this, &MainWindow::on_packet_logged);
    connect(signal, &InstrumentSignals::new_ts_data, this, &MainWindow::on_new_ts_data);
    connect(signal, &InstrumentSignals::alarm, this, &MainWindow::on_data_timeout);
    connect(signal, &InstrumentSignals::alarm_custom, this, &MainWindow::on_custom_alarm);
    connect(signal, &InstrumentSignals::log_failure, this, &MainWindow::on_log_failure);

    // Panels come before the plots, and the spectrum plot is added before the time series, so it
    // sits above it in the central layout.
    add_panels();
    // With init true the dock state is applied even when it matches the form.
    toggle_secondary_dock(true);
    if (instrument.spectrum_plot_enabled) {
        const InstrumentGuiMembers* members = gui_members(instrument);
        spectrum_plot_ = new SpectrumPlot(members ? members->spectrum_plot_axis_labels : Map{});
        central_layout_->addWidget(spectrum_plot_);
        prepare_spectrum_traces();
        connect(signal, &InstrumentSignals::new_spectrum_data, this,
                &MainWindow::on_new_spectrum_data);
    }
    ts_plot_ = new TimeSeriesPlot;
    central_layout_->addWidget(ts_plot_);
    // Fills the status, the file fields and the counters for the state the instrument starts in.
    on_status_update();
}

void MainWindow::show_instrument_name() {
    // Returns early before an instrument is bound, since the event filter can call this from the
    // label's first resize.
    if (!instrument_)
        return;
    const QString full = qtext(instrument_->name());
    instrument_name_->setToolTip(full);
    // Polishing first applies the style sheet font, so the measurement uses the font the label
    // will draw with.
    instrument_name_->ensurePolished();
    const bool fits = QFontMetrics(instrument_name_->font()).horizontalAdvance(full) <=
                      instrument_name_->contentsRect().width();
    // A name needing more pixels than the label's content width shows the short name; the tool tip
    // always keeps the full one.
    instrument_name_->setText(fits ? full : qtext(instrument_->short_name()));
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == instrument_name_ &&
        (event->type() == QEvent::Resize || event->type() == QEvent::StyleChange))
        show_instrument_name();
    // The event still reaches the label.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::add_panels() {
    bool primary_expanding = false, secondary_expanding = false;
    auto add = [&](const std::string& class_name, bool secondary, const Map& options) {
        // A panel that could not be made adds nothing, so panels_.back() below is always the panel
        // just added.
        if (!add_widget(class_name, secondary, options))
            return;
        if (panels_.back()->expanding())
            (secondary ? secondary_expanding : primary_expanding) = true;
    };
    // Known panels come first, in their fixed order, each only if the instrument enables it, and
    // with no options.
    for (const PanelKind& panel : known_panels())
        if (panel_enabled(*instrument_, panel.class_name))
            add(panel.class_name, panel.secondary, {});
    for (std::size_t i = 0; i < instrument_->widgets_to_load.size(); ++i) {
        const std::string& name = instrument_->widgets_to_load[i];
        const auto kind = std::find_if(known_panels().begin(), known_panels().end(),
                                       [&](const PanelKind& k) { return k.class_name == name; });
        // Options pair with names by position, and a name beyond the options list gets none: with
        // three names and one options map, the last two names get empty maps.
        const Map options = i < instrument_->widgets_to_load_options.size()
                                ? instrument_->widgets_to_load_options[i]
                                : Map{};
        // A name not among the known panels goes to the secondary dock.
        add(name, kind == known_panels().end() || kind->secondary, options);
    }
    // A spacer takes the spare height only in a dock with no expanding panel, keeping that dock's
    // panels at the top.
    if (!primary_expanding)
        primary_layout_->addItem(
            new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    if (!secondary_expanding)
        secondary_layout_->addItem(
            new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

bool MainWindow::add_widget(const std::string& class_name, bool secondary, const Map& options) {
    GenericWidget* panel = make_panel(class_name, *instrument_, options, this);
    if (!panel) {
        diag::get("GUI")->error("Panel {} is not available in this program.", class_name);
        return false;
    }
    // Zero margins let each panel sit flush in its dock.
    panel->layout()->setContentsMargins(0, 0, 0, 0);
    (secondary ? secondary_layout_ : primary_layout_)->addWidget(panel);
    panels_.push_back(panel);
    return true;
}

void MainWindow::toggle_secondary_dock(bool init) {
    const bool enabled = instrument_->secondary_dock_widget_enabled();
    // isHidden, not isVisible: the dock's own flag, also before the window is first shown.
    const bool hidden = secondary_dock_->isHidden();
    // At init the window is widened and the dock shown even if it already looks visible. After
    // that, only a change of state acts, so each widening pairs with one narrowing.
    if (enabled && (hidden || init)) {
        resize(width() + SECONDARY_DOCK_WIDTH, height());
        secondary_dock_->show();
    } else if (!enabled && (!hidden || init)) {
        if (!init)
            resize(width() - SECONDARY_DOCK_WIDTH, height());
        secondary_dock_->hide();
    }
}

void MainWindow::prepare_spectrum_traces() {
    const InstrumentGuiMembers* members = gui_members(*instrument_);
    if (!members) {
        // Without GUI members the plot gets no traces.
        spectrum_plot_->prepare_traces({}, {});
        return;
    }
    spectrum_plot_->prepare_traces(members->spectrum_plot_trace_names,
                                   members->spectrum_plot_x_values);
    if (members->spectrum_plot_x_label)
        spectrum_plot_->set_x_label(members->spectrum_plot_x_label->name,
                                    members->spectrum_plot_x_label->units);
    if (members->spectrum_plot_y_label)
        spectrum_plot_->set_y_label(members->spectrum_plot_y_label->name,
                                    members->spectrum_plot_y_label->units);
}

// Gives one legend entry per plotted value, taken from the first source that exists.
std::vector<std::string> MainWindow::time_series_legend() const {
    const InstrumentGuiMembers* members = gui_members(*instrument_);
    // A channel selection made in a panel takes precedence.
    if (members && members->widget_active_timeseries_variables_selected)
        return *members->widget_active_timeseries_variables_selected;
    // The driver's own list, from which its values come (an Ontrak derives it from its relays
    // and channels): its products log's, not the stored entry's.
    const Log* products = instrument_->products_log();
    std::vector<std::string> names, units;
    if (products) {
        names = products->variable_names();
        units = products->variable_units();
    } else {
        if (const Value* v = entry_.find("variable_names"); v && v->is_list())
            names = to_text_list(*v);
        if (const Value* v = entry_.find("variable_units"); v && v->is_list())
            units = to_text_list(*v);
    }
    std::vector<std::string> legend;
    // Names and units pair by index up to the shorter list: names a, b, c with units V, A give "a
    // (V)" and "b (A)".
    for (std::size_t i = 0; i < names.size() && i < units.size(); ++i)
        legend.push_back(names[i] + " (" + units[i] + ")");
    return legend;
}

bool MainWindow::rebuild_time_series(std::size_t value_count) {
    // Cleared first and set again on a mismatch, so the next packet retries.
    rebuild_time_series_ = false;
    const auto legend = time_series_legend();
    // The legend must have one entry per value, or traces and values would not line up.
    if (legend.size() != value_count) {
        diag::get("GUI")->warn("Variables selected do not match data received. Skip "
                               "timeseries update.");
        rebuild_time_series_ = true;
        return false;
    }
    ts_plot_->rebuild(legend);
    return true;
}

void MainWindow::on_new_ts_data(const std::vector<double>& data, double timestamp, bool reset) {
    // A rebuild is due on a reset, before the first buffers exist, when the value count changes,
    // or after a rebuild that could not be done.
    const bool due = reset || !ts_plot_->has_buffers() || ts_plot_->trace_count() != data.size() ||
                     rebuild_time_series_;
    InstrumentGuiMembers* members = gui_members(*instrument_);
    if (instrument_->widget_select_channel_enabled && members) {
        std::unique_lock lock(members->active_timeseries_variables_lock, std::defer_lock);
        // The selection is read under its lock, waiting at most 250 ms so the handler does not
        // stall.
        if (lock.try_lock_for(std::chrono::milliseconds(250))) {
            if (due && !rebuild_time_series(data.size()))
                return;
        } else if (due) {
            // Without the lock a due rebuild is put off to the next packet; when none is due, the
            // data is appended anyway.
            diag::get("GUI")->warn("Unable to acquire lock to update timeseries variables.");
            rebuild_time_series_ = true;
            return;
        }
    } else if (due && !rebuild_time_series(data.size())) {
        return;
    }
    // An empty packet can still trigger a rebuild but adds no point.
    if (data.empty())
        return;
    ts_plot_->append(data, timestamp);
    const double now = clock_->now();
    // Redraws are spaced at least MAX_REFRESH_INTERVAL apart; data appended in between appears at
    // the next redraw.
    if (now - last_redraw_ < MAX_REFRESH_INTERVAL)
        return;
    ts_plot_->redraw();
    last_redraw_ = now;
}

void MainWindow::on_new_spectrum_data(const SpectrumData& data) {
    spectrum_plot_->set_spectra(data);
}

void MainWindow::on_packet_received() {
    received_label_->setText(QString::number(++received_));
    // The highlight is cleared on a received packet once CORRUPTED_WINDOW has passed since the
    // last corrupted one.
    if (corrupted_highlight_ && clock_->now() - last_corrupted_ > CORRUPTED_WINDOW) {
        corrupted_label_->setStyleSheet(NORMAL_CORRUPTED_STYLE);
        corrupted_highlight_ = false;
    }
}

void MainWindow::on_packet_logged() {
    // The file opening between the two signals of one packet reset the counters.
    if (++logged_ == 1 && received_ == 0)
        received_label_->setText(QString::number(received_ = 1));
    logged_label_->setText(QString::number(logged_));
}

void MainWindow::on_packet_corrupted() {
    corrupted_label_->setText(QString::number(++corrupted_));
    const double now = clock_->now();
    // Two corrupted packets closer together than CORRUPTED_WINDOW turn the count bold red. With a
    // window of 5, packets at 10 and 13 highlight it, while packets at 10 and 16 do not.
    if (now - last_corrupted_ < CORRUPTED_WINDOW) {
        corrupted_label_->setStyleSheet(HIGHLIGHT_CORRUPTED_STYLE);
        corrupted_highlight_ = true;
    }
    // Each corrupted packet restarts the window.
    last_corrupted_ = now;
}

void MainWindow::show_counters() {
    // Called from on_status_update, so every status update starts the counts again.
    received_ = logged_ = corrupted_ = 0;
    received_label_->setText("0");
    logged_label_->setText("0");
    corrupted_label_->setText("0");
}

void MainWindow::on_status_update() {
    const QString name = qtext(instrument_->name());
    if (instrument_->alive()) {
        // The port as it was opened: a lost connection's interface no longer says which.
        connected_port_ = qtext(instrument_->interface_name());
        show_connected_status(name);
    } else {
        // While reconnecting, Close stops the attempts.
        const bool reconnecting = supervisor_ && supervisor_->reconnecting();
        status_->setText(reconnecting ? QString::fromUtf8("Reconnecting…") : "Disconnected");
        setWindowTitle("Selkora: " + name);
        instrument_name_->setStyleSheet("font: 24pt;\ncolor: #e0463e;");
        serial_button_->setText(reconnecting ? "Close" : "Open");
        serial_button_->setToolTip(reconnecting ? "Stop reconnecting." : "Connect instrument.");
        log_button_->setEnabled(false);
    }
    show_file_fields();
    show_counters();
    // Panels reset their own counters together with the window's counters.
    for (GenericWidget* panel : panels_)
        panel->counter_reset();
}

void MainWindow::show_file_fields() {
    // The beginning tells files apart (the prefix); the whole text is in the tool tip.
    for (auto [field, text] : {std::pair{filename_, instrument_->log_filename()},
                               std::pair{directory_, instrument_->log_path()}}) {
        field->setText(qtext(text));
        // Putting the cursor at the start shows the beginning of a long name or path.
        field->setCursorPosition(0);
        field->setToolTip(qtext(text));
    }
}

void MainWindow::show_connected_status(const QString& name) {
    serial_button_->setText("Close");
    serial_button_->setToolTip("Disconnect instrument.");
    log_button_->setEnabled(true);
    if (instrument_->log_active()) {
        const Value* log_raw = entry_.find("log_raw");
        const Value* log_prod = entry_.find("log_products");
        const bool raw_on = log_raw && log_raw->is_bool() && log_raw->as_bool();
        const bool prod_on = log_prod && log_prod->is_bool() && log_prod->as_bool();
        // Raw and products both on gives "(raw & prod)", raw alone gives "(raw)", and any other
        // combination gives "(prod)".
        const char* kinds = raw_on && prod_on ? " (raw & prod)" : raw_on ? " (raw)" : " (prod)";
        // A non-empty log_failure_ marks failing writes; on_log_failure clears it on recovery.
        const bool failing = !log_failure_.isEmpty();
        status_->setText(QString("Logging") + kinds + (failing ? ": writing fails" : ""));
        status_->setToolTip(log_failure_);
        instrument_name_->setStyleSheet(failing ? "font: 24pt;\ncolor: #e0463e;"
                                                : "font: 24pt;\ncolor: #12ab29;");
        log_button_->setText("Stop");
        log_button_->setToolTip("Stop logging data");
    } else {
        status_->setText("Connected");
        setWindowTitle("Selkora: " + name + " [" + qtext(instrument_->interface_name()) + "]");
        instrument_name_->setStyleSheet("font: 24pt;\ncolor: #ff9e17;");
        log_button_->setText("Start");
        log_button_->setToolTip("Start logging data");
    }
}

void MainWindow::on_data_timeout(bool active) {
    // The timeout alarm is shown only when no alarm is showing, and hidden only when one is
    // active.
    if (active && !alarm_->active()) {
        const QString text = MessageBoxAlarm::DEFAULT_TEXT +
                             "Instument: " + qtext(instrument_->name()) + "\nPort: " + port_text() +
                             "\n\n";
        alarm_->show(text, MessageBoxAlarm::DEFAULT_INFORMATIVE_TEXT, true);
    } else if (!active && alarm_->active()) {
        alarm_->hide();
    }
}

QString MainWindow::port_text() const {
    // While connected, or if no connection was ever made, the interface names the port. After a
    // loss, the port remembered from the last connected status is used.
    if (instrument_->alive() || connected_port_.isEmpty())
        return qtext(instrument_->interface_name());
    return connected_port_;
}

void MainWindow::on_custom_alarm(const QString& text, const QString& informative_text) {
    // A custom alarm never replaces one that is already showing.
    if (!alarm_->active())
        alarm_->show(text, informative_text, false);
}

void MainWindow::on_log_failure(bool failing, const QString& text) {
    // An empty text means the writes succeed again.
    log_failure_ = failing ? text : QString();
    // The status label shows the failure only while connected.
    if (instrument_->alive())
        show_connected_status(qtext(instrument_->name()));
    if (failing) {
        if (!alarm_->active()) {
            alarm_->show("Unable to write the log files.\n", text, true);
            // Marks the alarm as belonging to this failure, so recovery hides it but not an alarm
            // raised for another cause.
            log_failure_alarm_ = true;
        }
        return;
    }
    if (log_failure_alarm_ && alarm_->active())
        alarm_->hide();
    log_failure_alarm_ = false;
    // Recovery is announced in a non-modal note that deletes itself when closed.
    auto* note = new QMessageBox(QMessageBox::Information, "Selkora: Log files", text,
                                 QMessageBox::Ok, this);
    note->setObjectName("log_failure_note");
    note->setAttribute(Qt::WA_DeleteOnClose);
    note->setModal(false);
    note->show();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!confirm_exit()) {
        event->ignore();
        return;
    }
    end_instrument();
    event->accept();
    // Closes the remaining top-level windows too.
    QApplication::closeAllWindows();
}

bool MainWindow::confirm_exit() {
    QMessageBox box(QMessageBox::Question, "Selkora: Closing Application",
                    "Are you sure you want to exit?", QMessageBox::Yes | QMessageBox::No, this);
    // Window-modal, so only the main window is blocked.
    box.setWindowModality(Qt::WindowModal);
    // Only when widget_corvex_cal_enabled is set: a non-empty text from check_kvs_sn turns the
    // question into a warning.
    if (instrument_ && instrument_->widget_corvex_cal_enabled) {
        const InstrumentGuiMembers* members = gui_members(*instrument_);
        const std::string warning = members ? members->check_kvs_sn() : std::string();
        if (!warning.empty()) {
            box.setIcon(QMessageBox::Warning);
            box.setText(qtext(warning) + "\nDo you want to exit anyway?");
        }
    }
    return box.exec() == QMessageBox::Yes;
}

void MainWindow::end_instrument() {
    // supervisor_ is set whenever instrument_ is, since init_instrument sets both.
    if (!instrument_)
        return;
    // Stop the reader and close both log files now rather than rely on process teardown.
    supervisor_->close();
    // Logging is stopped after the supervisor has closed the connection.
    if (instrument_->log_active())
        instrument_->log_stop();
}

} // namespace selkora
