#pragma once
// The creation and update dialogs: a module's setup form turned into a configuration entry.
#include "common/cfg.h"
#include "common/value.h"

#include <QDialog>
#include <QString>

#include <string>

namespace selkora {

struct ModuleRules;

class DialogInstrumentSetup : public QDialog {
    Q_OBJECT
public:
    // The entry's UUID (a new time-based one for creation).
    QString cfg_uuid() const { return cfg_uuid_; }
    // The entry; after exec() returned Accepted it has been written to the configuration file.
    const Map& cfg() const { return cfg_; }

    // Returns Rejected at once when the dialog could not be set up (the entry was deleted or is
    // damaged, or its form is missing); the operator has been told why.
    int exec() override;

protected:
    DialogInstrumentSetup(Cfg& cfg, QWidget* parent);

    // Loads "setup_<module>.ui" and takes the module's rules.
    void load_module_form(const std::string& module);
    // The browse buttons, the module's own controls, Save and Cancel.
    void connect_buttons();
    // Shows `text` as a configuration error and makes exec() return Rejected; the caller has
    // logged the cause.
    void abort_setup(const QString& text);

    Cfg& store_;
    QString cfg_uuid_;
    Map cfg_;
    const ModuleRules* rules_ = nullptr;

private:
    void act_save();
    // Reads the form into a copy of the entry and applies the module's rules; throws
    // SetupRefused when the save must stop.
    Map entry_from_form();

    bool aborted_ = false;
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

private:
    void fill_from_entry();
};

// A window-modal warning box titled "Selkora: Setup Instrument Warning" with `message`, OK,
// and an expandable details text when `details` is not empty.
void notification(QWidget* parent, const QString& message, const QString& details = QString());

} // namespace selkora
