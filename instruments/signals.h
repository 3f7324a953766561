#pragma once
// The signal sets between an instrument's reader thread and the GUI. Signals are emitted on the
// reader thread and delivered on the GUI thread through queued connections, so every payload is
// a value type copied at emission.
#include "common/value.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace selkora {

// One entry per spectrum trace; an absent entry leaves its trace unchanged.
using SpectrumData = std::vector<std::optional<std::vector<double>>>;
// One entry per metadata key: the parent's value and its children's values, either absent.
using MetaData = std::vector<std::pair<std::optional<Value>, std::optional<List>>>;

// Registers the payload types with Qt's meta-type system; call once before connecting.
void register_signal_types();

class InstrumentSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void status_update();
    void packet_received();
    void packet_corrupted();
    void packet_logged();
    // `reset` is true when the plotted channel set changed (drivers with channel selection).
    void new_ts_data(std::vector<double> data, double timestamp, bool reset = false);
    void new_spectrum_data(selkora::SpectrumData data);
    void new_aux_data(selkora::List data);
    void new_meta_data(selkora::MetaData data);
    void alarm(bool active);
    void alarm_custom(QString text, QString informative_text);
    // Writing the log files failed (true, with the error), or works again (false, with the
    // records lost meanwhile): once each, never once per record.
    void log_failure(bool failing, QString text);
};

class CorvexSignals : public InstrumentSignals {
    Q_OBJECT
public:
    using InstrumentSignals::InstrumentSignals;

signals:
    void toggle_command_mode(bool active);
    // A decoded frame: its field keys and values.
    void new_frame(selkora::Map frame);
    // The name of the instrument setting that changed, or "*" for all.
    void cfg_update(QString name);
    void cmd_list();
    // Bytes written by a download, or -2 when it failed.
    void cmd_dump(int progress);
    // Once each console reply is judged: the command's echo and whether it succeeded.
    void cmd_status(QString command, bool ok);
    // Bytes received so far by a download, at most once a second.
    void cmd_dump_progress(qint64 bytes);
    // Message, informative text, icon ("error"/"critical", "info"/"information", else warning).
    void warning(QString text, QString informative_text = QString(), QString icon = QString());
};

// Emitted by a spying interface.
class InterfaceSignals : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void read(QByteArray data);
    void write(QByteArray data);
};

} // namespace selkora

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(selkora::SpectrumData)
Q_DECLARE_METATYPE(selkora::List)
Q_DECLARE_METATYPE(selkora::MetaData)
Q_DECLARE_METATYPE(selkora::Map)
