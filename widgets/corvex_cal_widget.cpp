/*
 * Calibration panel for a Corvex instrument: a file explorer, a serial monitor and a frame view in
 * tabs, plus controls that send console commands through CorvexControl. Buttons become commands
 * ("get cfg", "set NAME VALUE", "start", "stop", "cal TIME RATIO"). The instrument's signals push
 * state back: cfg_update refreshes the shown parameter value and head choice from the local
 * configuration copy, toggle_command_mode enables or disables the controls, and warning opens a
 * message box. Choosing heads runs a HeadSelection sequence that sends commands with timed pauses.
 */
#include "widgets/corvex_cal_widget.h"

#include "common/errors.h"
#include "instruments/corvex/head_selection.h"
#include "widgets/file_explorer_widget.h"
#include "widgets/form_loader.h"
#include "widgets/metadata_widget.h"
#include "widgets/monitor_widget.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QThread>

#include <chrono>
#include <thread>

namespace selkora {

// Throws instead of returning null, so building the widget for a non-Corvex instrument fails in
// the constructor.
CorvexControl& corvex_control(Instrument& instrument) {
    auto* corvex = dynamic_cast<CorvexControl*>(&instrument);
    if (!corvex)
        throw ValueError(instrument.name() + " is not a Corvex instrument.");
    return *corvex;
}

// The parameters offered in the combo box, in this order.
const std::vector<std::string> CorvexCalWidget::PARAMETERS = {
    "SENSTYPE", "SENSVERS", "SERIALNO", "PWRSVISR", "USBSWTCH", "SPCSBDSN", "SPCPRTSN", "FRMSBDSN",
    "FRMPRTSN", "ACCMNTNG", "ACCVERTX", "ACCVERTY", "ACCVERTZ", "MAG_MINX", "MAG_MAXX", "MAG_MINY",
    "MAG_MAXY", "MAG_MINZ", "MAG_MAXZ", "GPS_LATI", "GPS_LONG", "MAGDECLI", "DIGIQZSN", "DIGIQZU0",
    "DIGIQZY1", "DIGIQZY2", "DIGIQZY3", "DIGIQZC1", "DIGIQZC2", "DIGIQZC3", "DIGIQZD1", "DIGIQZD2",
    "DIGIQZT1", "DIGIQZT2", "DIGIQZT3", "DIGIQZT4", "DIGIQZT5", "DQTEMPDV", "DQPRESDV", "SIMDEPTH",
    "SIMASCNT", "PUPPIVAL", "PUPPSTRT", "PMIDIVAL", "PMIDSTRT", "PLOWIVAL", "PLOWSTRT", "STUPSTUS",
    "MSGLEVEL", "MSGFSIZE", "DATFSIZE", "OUTFRSUB", "LOGFRAMS", "ACQCOUNT", "CNTCOUNT", "DATAMODE",
};

CorvexCalWidget::CorvexCalWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "corvex_cal_widget", parent), corvex_(corvex_control(instrument)),
      file_explorer_(new FileExplorerWidget(instrument)), monitor_(new MonitorWidget(instrument)),
      frame_view_(new MetadataWidget(instrument)),
      tw_top_(form_control<QTabWidget>(this, "tw_top")),
      tw_bottom_(form_control<QTabWidget>(this, "tw_bottom")),
      get_cfg_(form_control<QPushButton>(this, "ctrl_get_cfg")),
      set_cfg_(form_control<QPushButton>(this, "ctrl_set_cfg")),
      set_parameter_(form_control<QComboBox>(this, "ctrl_set_parameter")),
      set_value_(form_control<QLineEdit>(this, "ctrl_set_value")),
      set_head_(form_control<QComboBox>(this, "ctrl_set_head")),
      start_(form_control<QPushButton>(this, "ctrl_start")),
      stop_(form_control<QPushButton>(this, "ctrl_stop")),
      cal_(form_control<QPushButton>(this, "ctrl_cal")),
      int_time_(form_control<QComboBox>(this, "ctrl_int_time")),
      light_dark_ratio_(form_control<QSpinBox>(this, "ctrl_light_dark_ratio")),
      pause_([](double seconds) {
          // Handed to HeadSelection::run; it blocks whichever thread calls it for the given number
          // of seconds.
          std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
      }) {
    file_explorer_->setup();
    frame_view_->setup();
    // Fills the parameter list and starts with the controls disabled and command mode off.
    setup();
    tw_top_->addTab(file_explorer_, "File Explorer");
    tw_bottom_->addTab(monitor_, "Serial Monitor");
    tw_bottom_->addTab(frame_view_, "Frame View");

    CorvexSignals& signal = corvex_.corvex_signal();
    connect(&signal, &CorvexSignals::warning, this, &CorvexCalWidget::warning_message_box);
    // Both slots receive every cfg_update; each filters by parameter name, with "*" meaning all of
    // them.
    connect(&signal, &CorvexSignals::cfg_update, this, &CorvexCalWidget::update_set_cfg_value);
    connect(&signal, &CorvexSignals::cfg_update, this, &CorvexCalWidget::update_set_head_value);
    connect(&signal, &CorvexSignals::toggle_command_mode, this, &CorvexCalWidget::toggle_control);
    connect(get_cfg_, &QPushButton::clicked, this, &CorvexCalWidget::get_cfg);
    connect(set_cfg_, &QPushButton::clicked, this, &CorvexCalWidget::set_cfg);
    connect(start_, &QPushButton::clicked, this, &CorvexCalWidget::start);
    connect(stop_, &QPushButton::clicked, this, &CorvexCalWidget::stop);
    connect(cal_, &QPushButton::clicked, this, &CorvexCalWidget::cal);
    // "*" forces a refresh for whichever parameter is now chosen.
    connect(set_parameter_, &QComboBox::currentTextChanged, this,
            [this] { update_set_cfg_value("*"); });
    // textActivated fires only on a user's choice, not on setCurrentText, so update_set_head_value
    // can move the box without sending head commands.
    connect(set_head_, &QComboBox::textActivated, this, &CorvexCalWidget::select_heads);
}

void CorvexCalWidget::setup() {
    clear();
    {
        // Keeps each addItem from firing currentTextChanged and a lookup; one refresh follows the
        // loop.
        const QSignalBlocker blocker(set_parameter_);
        set_parameter_->clear();
        for (const std::string& name : PARAMETERS)
            set_parameter_->addItem(QString::fromStdString(name));
    }
    update_set_cfg_value("*");
    toggle_control(false);
}

void CorvexCalWidget::clear() {
    file_explorer_->clear();
    monitor_->clear();
    frame_view_->clear();
}

void CorvexCalWidget::counter_reset() {
    frame_view_->clear();
}

void CorvexCalWidget::warning_message_box(const QString& message, const QString& informative_text,
                                          const QString& icon) {
    QMessageBox box(this);
    box.setWindowTitle("Selkora: Corvex");
    box.setText(message);
    if (!informative_text.isEmpty())
        box.setInformativeText(informative_text);
    const QString kind = icon.toLower();
    // Matched case-insensitively; an empty or unknown kind gets the warning icon.
    if (kind == "error" || kind == "critical")
        box.setIcon(QMessageBox::Critical);
    else if (kind == "info" || kind == "information")
        box.setIcon(QMessageBox::Information);
    else
        box.setIcon(QMessageBox::Warning);
    box.setStandardButtons(QMessageBox::Ok);
    // Window-modal only while the window is active; exec blocks until the box is dismissed either
    // way.
    if (window()->isActiveWindow())
        box.setWindowModality(Qt::WindowModal);
    box.exec();
}

void CorvexCalWidget::toggle_control(bool enable) {
    // stop_ is not in this list, so the stop button stays usable in either mode.
    for (QWidget* control :
         std::initializer_list<QWidget*>{get_cfg_, set_cfg_, set_parameter_, set_value_, set_head_,
                                         start_, cal_, int_time_, light_dark_ratio_})
        control->setEnabled(enable);
    // Tells the instrument too, so its command mode follows the enabled state of the controls.
    corvex_.set_command_mode(enable);
}

void CorvexCalWidget::update_set_cfg_value(const QString& parameter) {
    const QString chosen = set_parameter_->currentText();
    // A cfg_update for "FRMPRTSN" while "SENSTYPE" is shown changes nothing. A parameter without a
    // local value shows an empty field.
    if (parameter != "*" && parameter != chosen)
        return;
    const auto value = corvex_.get_local_cfg(chosen.toStdString());
    set_value_->setText(value ? QString::fromStdString(value->to_text()) : QString());
}

void CorvexCalWidget::update_set_head_value(const QString& parameter) {
    if (parameter != "*" && parameter != "FRMPRTSN" && parameter != "FRMSBDSN")
        return;
    const auto is_zero = [this](const char* key) {
        const auto value = corvex_.get_local_cfg(key);
        // Zero means numeric and exactly 0; a missing or non-numeric value counts as not zero.
        return value && value->is_number() && value->as_double() == 0;
    };
    const QSignalBlocker blocker(set_head_);
    // Port serial number 0 selects "SBD", starboard 0 selects "PRT", and neither selects "BOTH".
    // If both are 0 the port check wins and "SBD" is shown.
    if (is_zero("FRMPRTSN"))
        set_head_->setCurrentText("SBD");
    else if (is_zero("FRMSBDSN"))
        set_head_->setCurrentText("PRT");
    else
        set_head_->setCurrentText("BOTH");
}

void CorvexCalWidget::get_cfg() {
    corvex_.send_cmd("get cfg", true);
}

void CorvexCalWidget::set_cfg() {
    // The value is sent as typed, separated by single spaces, for example "set FRMPRTSN 1001".
    corvex_.send_cmd("set " + set_parameter_->currentText().toStdString() + " " +
                         set_value_->text().toStdString(),
                     true);
}

void CorvexCalWidget::start() {
    corvex_.send_cmd("start", true);
}

void CorvexCalWidget::stop() {
    corvex_.send_cmd("stop", true);
}

void CorvexCalWidget::cal() {
    // The integration time text and the light-to-dark ratio, for example "cal <time> 5".
    corvex_.send_cmd("cal " + int_time_->currentText().toStdString() + " " +
                         std::to_string(light_dark_ratio_->value()),
                     true);
}

void CorvexCalWidget::select_heads(const QString& head) {
    // Passes the chosen head text and both heads' serial numbers. The sequence sends each command
    // through send_cmd and waits between commands with pause_.
    const bool sent = HeadSelection::run(
        head.toStdString(), corvex_.get_head_kvs_sn("PRT"), corvex_.get_head_kvs_sn("SBD"),
        [this](const std::string& command) { return corvex_.send_cmd(command, false); }, pause_);
    // The closing message appears only when run reports that it sent commands.
    if (sent)
        warning_message_box(QString::fromUtf8(HeadSelection::CLOSING_MESSAGE.data(),
                                              HeadSelection::CLOSING_MESSAGE.size()));
}

} // namespace selkora
