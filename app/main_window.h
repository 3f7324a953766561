#pragma once
// The operator's view of the one loaded instrument: its name and connection state, the set-up,
// connect and log buttons, packet counters, the current log file, the live time-series and
// spectrum plots, the docked panels its flags select, and the data time-out alarm.
#include "common/cfg.h"
#include "common/utc_time.h"
#include "instruments/instrument.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace selkora {

class ConnectionSupervisor;
class GenericWidget;
class MessageBoxAlarm;
class SpectrumPlot;
class TimeSeriesPlot;

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr double MAX_REFRESH_INTERVAL = 0.25; // seconds between time-series redraws
    static constexpr int SECONDARY_DOCK_WIDTH = 207;
    static constexpr double CORRUPTED_WINDOW = 5;     // seconds a corrupted highlight lasts
    static constexpr int SUPERVISE_INTERVAL_MS = 250; // how often a lost connection is noticed

    explicit MainWindow(Cfg& cfg, QWidget* parent = nullptr);
    ~MainWindow() override;

    // Binds the window to the instrument, once per run. The instrument outlives the window.
    void init_instrument(Instrument& instrument);
    Instrument* instrument() const { return instrument_; }

    // Creates the panel with its options and appends it to a dock; false when this program has
    // no panel of that name.
    bool add_widget(const std::string& class_name, bool secondary = true, const Map& options = {});
    void toggle_secondary_dock(bool init = false);

    // Tests replace the clock that paces redraws and times the corrupted highlight.
    void set_clock(const Clock& clock) { clock_ = &clock; }

    TimeSeriesPlot* time_series_plot() const { return ts_plot_; }
    SpectrumPlot* spectrum_plot() const { return spectrum_plot_; }
    MessageBoxAlarm* alarm_box() const { return alarm_; }
    ConnectionSupervisor& supervisor() const { return *supervisor_; }
    const std::vector<GenericWidget*>& panels() const { return panels_; }
    int packets_received() const { return received_; }
    int packets_logged() const { return logged_; }
    int packets_corrupted() const { return corrupted_; }

public slots:
    void act_instrument_setup();
    void act_instrument_interface();
    void act_instrument_log();
    void act_clear();

    void on_status_update();
    void on_packet_received();
    void on_packet_logged();
    void on_packet_corrupted();
    void on_new_ts_data(const std::vector<double>& data, double timestamp, bool reset = false);
    void on_new_spectrum_data(const selkora::SpectrumData& data);
    void on_data_timeout(bool active);
    void on_custom_alarm(const QString& text, const QString& informative_text);
    // Writing the log files failed (an alarm, and the status says so) or works again (a note
    // with the records lost).
    void on_log_failure(bool failing, const QString& text);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void connect_buttons();
    void update_clock();
    // Lets the supervisor notice a lost connection and make the attempt that is due.
    void supervise();
    void remember_logger_choices(const Map& choices);
    void show_file_fields();
    void add_panels();
    void prepare_spectrum_traces();
    // Rebuilds the time-series buffers; false when the legend does not match the data.
    bool rebuild_time_series(std::size_t value_count);
    std::vector<std::string> time_series_legend() const;
    void update_port_label();
    void show_counters();
    void show_connected_status(const QString& name);
    void connect_serial();
    void connect_socket();
    void open_instrument(const Map& parameters, const Value& stored_settings);
    bool confirm_exit();
    void end_instrument();

    Cfg& cfg_;
    Instrument* instrument_ = nullptr;
    // The entry the instrument was last set up with: the legend's names and units.
    Map entry_;
    const Clock* clock_ = &SystemClock::instance();

    QVBoxLayout* central_layout_;
    QVBoxLayout* primary_layout_;
    QVBoxLayout* secondary_layout_;
    QDockWidget* primary_dock_;
    QDockWidget* secondary_dock_;
    QLabel* instrument_name_;
    QString connected_port_; // the interface's name while last connected ("com:/dev/ttyUSB0")
    QString port_text() const;
    // The instrument's whole name where the label has room for it, else its short name.
    void show_instrument_name();
    bool eventFilter(QObject* watched, QEvent* event) override;
    QLabel* open_port_;
    QLabel* status_;
    QLabel* clock_label_;
    QLabel* received_label_;
    QLabel* logged_label_;
    QLabel* corrupted_label_;
    QLineEdit* filename_;
    QLineEdit* directory_;
    QPushButton* setup_button_;
    QPushButton* serial_button_;
    QPushButton* log_button_;

    int received_ = 0;
    int logged_ = 0;
    int corrupted_ = 0;
    bool corrupted_highlight_ = false;
    double last_corrupted_ = 0;
    bool rebuild_time_series_ = false;
    double last_redraw_ = 0;

    TimeSeriesPlot* ts_plot_ = nullptr;
    SpectrumPlot* spectrum_plot_ = nullptr;
    std::vector<GenericWidget*> panels_;
    MessageBoxAlarm* alarm_;
    // While writing the log files fails: the error, and whether the alarm box shows it.
    QString log_failure_;
    bool log_failure_alarm_ = false;
    std::unique_ptr<ConnectionSupervisor> supervisor_;
};

} // namespace selkora
