/*
 * Runs the part shared by the create and update dialogs: it loads a module's form with that
 * module's rules, connects the buttons and turns Save into a configuration write. Save copies the
 * current entry and reads the form into the copy. The module may then review the missing fields
 * and apply its save rule before the copy is written through the store. The dialog keeps the copy
 * and accepts only when that write succeeds. A failure during construction marks the dialog
 * aborted, so exec() returns Rejected without ever showing it.
 */
#include "app/setup/dialog_instrument_setup.h"

#include "app/setup/browse_buttons.h"
#include "app/setup/field_mapping.h"
#include "app/setup/message_boxes.h"
#include "app/setup/module_rules.h"
#include "app/setup/setup_refusal.h"
#include "app/setup/setup_templates.h"
#include "common/diag_log.h"
#include "widgets/form_loader.h"

#include <QDialogButtonBox>
#include <QPushButton>

#include <algorithm>

namespace selkora {
namespace {

// The GUI logger is looked up once, on first use, and kept for every later call.
spdlog::logger& log() {
    static const auto logger = diag::get("GUI");
    return *logger;
}

// Names the operator may leave empty on every form.
bool never_missing(const MissingField& field) {
    // Fields are matched by display name, so these two are dropped whichever module's form holds
    // them.
    return field.display_name == "Variable Precision" || field.display_name == "Prefix Custom";
}

// Joins display names with a line break between them and none at the end, so two fields read "Log
// Path\nModel".
std::string one_per_line(const std::vector<MissingField>& missing) {
    std::string text;
    for (const auto& field : missing)
        text += (text.empty() ? "" : "\n") + field.display_name;
    return text;
}

} // namespace

DialogInstrumentSetup::DialogInstrumentSetup(Cfg& cfg, QWidget* parent)
    : QDialog(parent), store_(cfg), rules_(&module_rules(std::string())) {
    setWindowTitle(QStringLiteral("Selkora: Setup Instrument"));
    setModal(true);
}

int DialogInstrumentSetup::exec() {
    // A constructor that called abort_setup has already told the operator, so the dialog is never
    // shown.
    if (aborted_) {
        setResult(Rejected);
        return Rejected;
    }
    return QDialog::exec();
}

void DialogInstrumentSetup::load_module_form(const std::string& module) {
    // The rules are taken before the form loads, so if loading throws, rules_ already points at
    // the new module's rules.
    rules_ = &module_rules(module);
    load_form(this, setup_form_file(module));
}

void DialogInstrumentSetup::connect_buttons() {
    connect_browse_buttons(*this);
    // The connect hook is optional; without it the form gets only the browse buttons, Save and
    // Cancel.
    if (rules_->connect)
        rules_->connect(*this);
    auto* box = form_control<QDialogButtonBox>(this, "button_box");
    QPushButton* save = box->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    save->setObjectName(QStringLiteral("button_save"));
    // Save is the default button, so pressing Enter in a field triggers it.
    save->setDefault(true);
    // Save is wired to act_save rather than to the box's accepted signal, so accept() happens only
    // after a successful write.
    connect(save, &QPushButton::clicked, this, &DialogInstrumentSetup::act_save);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void DialogInstrumentSetup::abort_setup(const QString& text) {
    // The result is set as well as the flag, so result() already reads Rejected before exec() is
    // called.
    aborted_ = true;
    setResult(Rejected);
    // The message is shown over the parent, since this dialog will never appear.
    configuration_error(parentWidget(), text);
}

Map DialogInstrumentSetup::entry_from_form() {
    // The entry changes only when the save succeeds: a refused save leaves every key as it was.
    Map entry = cfg_;
    // The form is read into the copy. Keys of required fields left empty keep their old values and
    // are listed in missing.
    std::vector<MissingField> missing = read_form_fields(*this, entry);
    // The module's review runs before the check below, so it can supply values for its own
    // optional fields and clear them from the list.
    if (rules_->review_missing)
        rules_->review_missing(*this, entry, missing);
    std::erase_if(missing, never_missing);
    if (!missing.empty())
        throw SetupRefused("Fill required fields.", one_per_line(missing));
    // The save rule runs only when nothing required is missing, and it may throw SetupRefused as
    // well.
    if (rules_->save)
        rules_->save(*this, entry);
    return entry;
}

void DialogInstrumentSetup::act_save() {
    Map entry;
    try {
        entry = entry_from_form();
    } catch (const SetupRefused& refusal) {
        notification(this, QString::fromStdString(refusal.what()),
                     QString::fromStdString(refusal.details()));
        return;
    }
    const std::string uuid = cfg_uuid_.toStdString();
    try {
        // The write comes before cfg_ changes, so a failed write leaves cfg_ as the last saved
        // entry.
        store_.update_instrument(uuid, entry);
    } catch (const std::exception& error) {
        // Nothing was saved: the dialog stays open so that the operator can try again.
        log().error("Unable to save instrument [{}]: {}", uuid, error.what());
        configuration_error(this, QString::fromUtf8(error.what()));
        return;
    }
    // The entry is moved in only now, so cfg() matches what was written.
    cfg_ = std::move(entry);
    accept();
}

DialogInstrumentCreate::DialogInstrumentCreate(Cfg& cfg, const QString& template_name,
                                               QWidget* parent)
    : DialogInstrumentSetup(cfg, parent) {
    cfg_uuid_ = QString::fromStdString(Cfg::new_uuid());
    const std::string module = template_name.toStdString();
    // A new entry starts with only its module, and saving fills in the rest from the form.
    cfg_ = Map{{"module", module}};
    try {
        load_module_form(module);
        connect_buttons();
    } catch (const std::exception& error) {
        log().error("Unable to set up a new {} instrument: {}", module, error.what());
        abort_setup(QString::fromUtf8(error.what()));
    }
}

} // namespace selkora
