#pragma once
// The creation and update dialogs: a module's setup form turned into a configuration entry.
#include "common/cfg.h"
#include "common/value.h"

#include <QDialog>
#include <QString>

namespace selkora {

class DialogInstrumentSetup : public QDialog {
    Q_OBJECT
public:
    // The entry's UUID (a new time-based one for creation).
    QString cfg_uuid() const { return cfg_uuid_; }
    // The entry; after exec() returned Accepted it has been written to the configuration file.
    const Map& cfg() const { return cfg_; }

protected:
    DialogInstrumentSetup(Cfg& cfg, QWidget* parent);

    Cfg& store_;
    QString cfg_uuid_;
    Map cfg_;
};

class DialogInstrumentCreate : public DialogInstrumentSetup {
    Q_OBJECT
public:
    DialogInstrumentCreate(Cfg& cfg, const QString& template_name, QWidget* parent = nullptr);
};

class DialogInstrumentUpdate : public DialogInstrumentSetup {
    Q_OBJECT
public:
    // When `uuid` is no longer configured, warns and ends rejected (exec() returns Rejected).
    DialogInstrumentUpdate(Cfg& cfg, const QString& uuid, QWidget* parent = nullptr);
};

// A window-modal warning box titled "Selkora: Setup Instrument Warning" with `message`, OK,
// and an expandable details text when `details` is not empty.
void notification(QWidget* parent, const QString& message, const QString& details = QString());

} // namespace selkora
