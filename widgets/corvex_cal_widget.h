#pragma once
// The Corvex control panel: sampling (Stop, Start, Cal), the instrument's parameters (Get, Set),
// the heads that sample, and tabs with the file explorer, the serial monitor and the frame view.
// Every action goes through the driver's console; the panel follows the driver's signals.
#include "instruments/corvex/corvex_control.h"
#include "widgets/generic_widget.h"

#include <QString>

#include <functional>
#include <string>

class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace selkora {

class FileExplorerWidget;
class MetadataWidget;
class MonitorWidget;

class CorvexCalWidget : public GenericWidget {
    Q_OBJECT
public:
    // The parameter names offered for Set, in the order the instrument lists them.
    static const std::vector<std::string> PARAMETERS;

    // `instrument` must be a Corvex driver (ValueError otherwise).
    explicit CorvexCalWidget(Instrument& instrument, QWidget* parent = nullptr);

    bool expanding() const override { return true; }
    void setup() override;
    void clear() override;
    void counter_reset() override;

    FileExplorerWidget* file_explorer() const { return file_explorer_; }
    MonitorWidget* monitor() const { return monitor_; }
    MetadataWidget* frame_view() const { return frame_view_; }

    // Tests replace the 0.1 s pauses of the head selection.
    void set_pause(std::function<void(double)> pause) { pause_ = std::move(pause); }

public slots:
    void warning_message_box(const QString& message, const QString& informative_text = {},
                             const QString& icon = {});
    void toggle_control(bool enable);
    void update_set_cfg_value(const QString& parameter);
    void update_set_head_value(const QString& parameter);

private slots:
    void get_cfg();
    void set_cfg();
    void start();
    void stop();
    void cal();
    void select_heads(const QString& head);

private:
    CorvexControl& corvex_;
    FileExplorerWidget* file_explorer_;
    MonitorWidget* monitor_;
    MetadataWidget* frame_view_;
    QTabWidget* tw_top_;
    QTabWidget* tw_bottom_;
    QPushButton* get_cfg_;
    QPushButton* set_cfg_;
    QComboBox* set_parameter_;
    QLineEdit* set_value_;
    QComboBox* set_head_;
    QPushButton* start_;
    QPushButton* stop_;
    QPushButton* cal_;
    QComboBox* int_time_;
    QSpinBox* light_dark_ratio_;
    std::function<void(double)> pause_;
};

// The Corvex driver behind an instrument; ValueError "<name> is not a Corvex instrument." when
// it is another kind.
CorvexControl& corvex_control(Instrument& instrument);

} // namespace selkora
