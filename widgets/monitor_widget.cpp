/*
 * Echoes the bytes the interface reads and writes into a read-only view, and sends the command
 * line's text through the instrument's GUI members on Enter or the send button. The field is
 * cleared only when sending succeeds, so a failed command can be edited and sent again.
 */
#include "widgets/monitor_widget.h"

#include "common/diag_log.h"
#include "widgets/form_loader.h"
#include "instruments/instrument_gui_members.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>

namespace selkora {

MonitorWidget::MonitorWidget(Instrument& instrument, QWidget* parent)
    : GenericWidget(instrument, "monitor_widget", parent),
      view_(form_control<QPlainTextEdit>(this, "monitor_view")),
      command_(form_control<QLineEdit>(this, "command_field")) {
    // Once the view holds 80 blocks, the oldest are dropped from the top, which bounds memory in
    // long sessions.
    view_->setMaximumBlockCount(MAX_LINES);
    view_->setReadOnly(true);
    // Without interface signals the view stays empty, but commands can still be sent.
    if (InterfaceSignals* spy = instrument.interface_signal()) {
        connect(spy, &InterfaceSignals::read, this, &MonitorWidget::show_chunk);
        connect(spy, &InterfaceSignals::write, this, &MonitorWidget::show_chunk);
    }
    connect(command_, &QLineEdit::returnPressed, this, &MonitorWidget::send);
    connect(form_control<QPushButton>(this, "send_button"), &QPushButton::clicked, this,
            &MonitorWidget::send);
}

void MonitorWidget::show_chunk(const QByteArray& chunk) {
    QByteArray text = chunk;
    // Removing carriage returns shows "a\r\n" as "a\n".
    text.replace('\r', QByteArray());
    QTextCursor cursor = view_->textCursor();
    cursor.movePosition(QTextCursor::End);
    // fromUtf8 replaces every invalid sequence by U+FFFD.
    cursor.insertText(QString::fromUtf8(text));
    cursor.movePosition(QTextCursor::StartOfLine);
    view_->setTextCursor(cursor);
}

void MonitorWidget::send() {
    const QString text = command_->text();
    if (text.isEmpty()) {
        const QString message = "No command to send (field empty).";
        // A Corvex instrument reports the warning through its own signal; any other instrument
        // only logs it.
        if (auto* corvex = qobject_cast<CorvexSignals*>(&instrument_.signal()))
            emit corvex->warning(message);
        else
            diag::get("GUI")->warn(message.toStdString());
        return;
    }
    InstrumentGuiMembers* members = gui_members(instrument_);
    if (members && members->send_cmd(text.toStdString()))
        command_->clear();
}

void MonitorWidget::clear() {
    view_->clear();
}

} // namespace selkora
