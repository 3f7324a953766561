/*
 * Builds the update dialog for an existing instrument. The constructor re-reads the configuration,
 * looks the entry up by UUID, then loads its module's form and fills it from the entry. Each
 * failure along the way is logged and handed to abort_setup, and the constructor stops there, so
 * exec() ends Rejected without showing the form.
 */
#include "app/setup/dialog_instrument_setup.h"

#include "app/setup/field_mapping.h"
#include "app/setup/module_rules.h"
#include "common/diag_log.h"

namespace selkora {
namespace {

spdlog::logger& log() {
    static const auto logger = diag::get("GUI");
    return *logger;
}

} // namespace

DialogInstrumentUpdate::DialogInstrumentUpdate(Cfg& cfg, const QString& uuid, QWidget* parent)
    : DialogInstrumentSetup(cfg, parent) {
    cfg_uuid_ = uuid;
    try {
        // Another running copy may have deleted or changed the entry since it was loaded.
        store_.read();
    } catch (const std::exception& error) {
        log().error("Unable to read the configuration: {}", error.what());
        abort_setup(QString::fromUtf8(error.what()));
        return;
    }
    const Value* entry = store_.instruments.find(uuid.toStdString());
    if (!entry) {
        log().warn("Instrument was deleted.");
        abort_setup(QStringLiteral("ERROR: Instrument was deleted."));
        return;
    }
    try {
        // cfg_ is a Map, so this assignment makes the dialog's own copy, and editing it leaves the
        // store untouched.
        cfg_ = entry->as_map();
        fill_from_entry();
    } catch (const std::exception& error) {
        log().error("Unable to set up instrument [{}]: {}", uuid.toStdString(), error.what());
        abort_setup(QString::fromUtf8(error.what()));
    }
}

void DialogInstrumentUpdate::fill_from_entry() {
    load_module_form(cfg_.at("module").as_text());
    fill_form_fields(*this, cfg_);
    // The module's fill runs after the generic one, so it sees the form already filled and can
    // adjust the entry.
    if (rules_->fill)
        rules_->fill(*this, cfg_);
    // Buttons are connected last, once the form has been filled.
    connect_buttons();
}

} // namespace selkora
