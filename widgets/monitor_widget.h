#pragma once
// A serial console: the bytes read from and written to the instrument, and a command line.
#include "widgets/generic_widget.h"

#include <QByteArray>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace selkora {

class MonitorWidget : public GenericWidget {
    Q_OBJECT
public:
    static constexpr int MAX_LINES = 80;

    explicit MonitorWidget(Instrument& instrument, QWidget* parent = nullptr);

    void setup() override {}
    void clear() override;

    QPlainTextEdit* view() const { return view_; }
    QLineEdit* command_field() const { return command_; }

public slots:
    void show_chunk(const QByteArray& chunk);
    void send();

private:
    QPlainTextEdit* view_;
    QLineEdit* command_;
};

} // namespace selkora
