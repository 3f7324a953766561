#pragma once
// The log folder and an optional file-name prefix that marks the kind of measurement (DIW,
// FSW, DARK or the operator's own text). Save checks both before the dialog closes: a prefix a
// file name cannot hold, or a folder that cannot be created or written, is shown and the
// dialog stays open. It starts from the prefix choice, the reconnection setting and the address
// products rows are forwarded to (`udp_forward`) kept in the instrument's entry, and gives them
// back to be kept there. A forwarding address that is not HOST:PORT is refused the same way.
#include "instruments/instrument.h"

#include <QDialog>
#include <QString>

class QCheckBox;
class QLineEdit;

namespace selkora {

class DialogLoggerOptions : public QDialog {
    Q_OBJECT
public:
    explicit DialogLoggerOptions(const Instrument& instrument, QWidget* parent = nullptr);

    // The ticked prefixes in order DIW, FSW, DARK, custom text, without separator.
    QString cover_text() const;
    // cover_text() followed by "_" when not empty.
    QString cover_log_prefix() const;
    QString log_path() const;
    QString filename_template() const;
    bool auto_reconnect() const;
    // HOST:PORT, or empty: forwarding off.
    QString udp_forward() const;

    // Ticks the boxes and fills the custom text as `log_prefix_choice` of the entry holds them,
    // the reconnection box from `auto_reconnect` (ticked when absent), the forwarding address
    // from `udp_forward`.
    void start_from(const Map& entry);
    // `log_prefix_choice`, `auto_reconnect` and `udp_forward` as the entry keeps them.
    Map choices() const;

public slots:
    void accept() override;
    void browse();

private:
    void update_template();

    const Instrument& instrument_;
    QLineEdit* log_path_;
    QLineEdit* template_;
    QCheckBox* diw_;
    QCheckBox* fsw_;
    QCheckBox* dark_;
    QCheckBox* custom_;
    QLineEdit* custom_text_;
    QCheckBox* auto_reconnect_;
    QLineEdit* udp_forward_;
};

} // namespace selkora
