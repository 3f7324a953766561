/*
 * Lets the operator choose what to do at start-up: load a configured instrument, start a new one
 * from a setup form template, or delete one. The load and delete lists are filled in the same
 * order as uuids_, so a combo box index is also an index into uuids_. Deletion removes that same
 * index from all three to keep them aligned. Load and setup store the choice and end the dialog
 * with LOAD_INSTRUMENT or SETUP_INSTRUMENT, while delete keeps it open.
 */
#include "app/setup/dialog_startup.h"

#include "app/setup/message_boxes.h"
#include "app/setup/setup_templates.h"
#include "common/diag_log.h"
#include "widgets/form_loader.h"

#include <QComboBox>
#include <QMessageBox>
#include <QPushButton>

namespace selkora {
namespace {

spdlog::logger& log() {
    static const auto logger = diag::get("GUI");
    return *logger;
}

// Gives empty text when the key is absent and uses the text form of non-text values, so a numeric
// serial number still shows.
std::string text_of(const Map& entry, std::string_view key) {
    const Value* value = entry.find(key);
    if (!value)
        return {};
    return value->is_text() ? value->as_text() : value->to_text();
}

// How the lists show an instrument: manufacturer, model and serial number.
QString instrument_label(const Value& entry) {
    const Map& map = entry.as_map();
    // Absent parts become empty text but the spaces stay, so manufacturer "A" and serial "7" with
    // no model show as "A  7".
    return QString::fromStdString(text_of(map, "manufacturer") + " " + text_of(map, "model") + " " +
                                  text_of(map, "serial_number"));
}

} // namespace

DialogStartUp::DialogStartUp(Cfg& cfg, QWidget* parent) : QDialog(parent), cfg_(cfg) {
    // The controls are looked up by object name in startup.ui; fill_lists needs them, so it runs
    // only after they are all found.
    load_form(this, QStringLiteral("startup.ui"));
    setWindowTitle(QStringLiteral("Selkora: Start-up"));
    load_list_ = form_control<QComboBox>(this, "combo_box_instrument_to_load");
    setup_list_ = form_control<QComboBox>(this, "combo_box_instrument_to_setup");
    delete_list_ = form_control<QComboBox>(this, "combo_box_instrument_to_delete");
    button_load_ = form_control<QPushButton>(this, "button_load");
    button_setup_ = form_control<QPushButton>(this, "button_setup");
    button_delete_ = form_control<QPushButton>(this, "button_delete");
    fill_lists();
    connect(button_load_, &QPushButton::clicked, this, &DialogStartUp::act_load);
    connect(button_setup_, &QPushButton::clicked, this, &DialogStartUp::act_setup);
    connect(button_delete_, &QPushButton::clicked, this, &DialogStartUp::act_delete);
}

void DialogStartUp::fill_lists() {
    // Both lists get the same label, so instruments with identical labels differ only by position.
    for (const auto& [uuid, entry] : cfg_.instruments) {
        const QString label = instrument_label(entry);
        load_list_->addItem(label);
        delete_list_->addItem(label);
        uuids_.push_back(uuid);
    }
    // Templates come from the setup forms found in the forms directory.
    for (const auto& name : setup_templates(forms_directory()))
        setup_list_->addItem(QString::fromStdString(name));
    update_buttons();
}

// A button with nothing to act on is disabled rather than left to do nothing.
void DialogStartUp::update_buttons() {
    // Load and delete depend on configured instruments, setup on available templates.
    button_load_->setEnabled(!uuids_.empty());
    button_delete_->setEnabled(!uuids_.empty());
    button_setup_->setEnabled(setup_list_->count() > 0);
}

void DialogStartUp::act_load() {
    // An index of -1 means the list is empty, so there is nothing to load.
    const int index = load_list_->currentIndex();
    if (index < 0)
        return;
    // The index is valid in uuids_ because this list and uuids_ are filled and trimmed together.
    selected_uuid_ = QString::fromStdString(uuids_[static_cast<std::size_t>(index)]);
    done(LOAD_INSTRUMENT);
}

void DialogStartUp::act_setup() {
    if (setup_list_->currentIndex() < 0)
        return;
    selected_template_ = setup_list_->currentText();
    done(SETUP_INSTRUMENT);
}

void DialogStartUp::act_delete() {
    const int index = delete_list_->currentIndex();
    if (index < 0)
        return;
    // The UUID is taken by index from uuids_, which stays aligned with the delete list.
    const std::string uuid = uuids_[static_cast<std::size_t>(index)];
    const QString shown = delete_list_->currentText();
    QMessageBox question(QMessageBox::Warning, QStringLiteral("Selkora: Delete ") + shown,
                         QStringLiteral("Are you sure to delete instrument: ") + shown +
                             QStringLiteral(" ?"),
                         QMessageBox::Yes | QMessageBox::No, this);
    question.setWindowModality(Qt::WindowModal);
    // Window-modal, with No as the default, so pressing Enter does not delete.
    question.setDefaultButton(QMessageBox::No);
    // Nothing changes unless the operator answers Yes and the configuration write succeeds.
    if (question.exec() != QMessageBox::Yes || !remove_from_configuration(uuid, shown))
        return;
    // The same index is removed from both lists and from uuids_, keeping the three aligned.
    load_list_->removeItem(index);
    delete_list_->removeItem(index);
    uuids_.erase(uuids_.begin() + index);
    update_buttons();
    log().warn("Deleted instrument [{}] {}", uuid, shown.toStdString());
}

bool DialogStartUp::remove_from_configuration(const std::string& uuid, const QString& shown) {
    try {
        // The configuration is re-read first so that a deletion by another running copy is noticed
        // instead of acting on stale data.
        cfg_.read();
        if (!cfg_.instruments.contains(uuid)) {
            const std::string message = "Failed to delete instrument [" + uuid + "] " +
                                        shown.toStdString() +
                                        ", configuration was updated by another instance of "
                                        "Selkora.";
            log().warn(message);
            configuration_error(this, QString::fromStdString(message));
            return false;
        }
        cfg_.remove_instrument(uuid);
        return true;
    } catch (const std::exception& error) {
        log().error("Unable to delete instrument [{}]: {}", uuid, error.what());
        configuration_error(this, QString::fromUtf8(error.what()));
        return false;
    }
}

} // namespace selkora
