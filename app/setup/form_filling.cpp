/*
 * Fills a setup form from a configuration entry. fill_form_fields first learns which keys the form
 * marks optional, then finds the control for each key of the entry and writes the value in the way
 * that suits the control's kind. Keys with no control are skipped. The interface combo box is set
 * last, from the "interface" key. A value that a combo box does not offer leaves the box on its
 * current item and logs a warning.
 */
#include "app/setup/field_mapping.h"

#include "app/setup/field_values.h"
#include "app/setup/form_fields.h"
#include "common/diag_log.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <set>

namespace selkora {
namespace {

spdlog::logger& log() {
    static const auto logger = diag::get("GUI");
    return *logger;
}

// Forms list "on" first and "off" second, so a boolean picks the item by position.
void select_item(QComboBox& box, const std::string& key, const Value& value) {
    if (value.is_bool()) {
        // True selects the first item and false the second, so a form that lists its items in
        // another order gets the choice inverted.
        box.setCurrentIndex(value.as_bool() ? 0 : 1);
        return;
    }
    const std::string text = value.to_text();
    const int index = box.findText(QString::fromStdString(text), Qt::MatchExactly);
    // The box keeps whatever item it showed before.
    if (index < 0) {
        log().warn("Value {} not available in GUI for parameter {}. GUI set to GUI default.", text,
                   key);
        return;
    }
    box.setCurrentIndex(index);
}

bool truth_of(const Value& value) {
    // A number ticks the box when it is nonzero, so 0.5 ticks it. Any other value is read as a
    // boolean.
    return value.is_number() ? value.as_double() != 0 : value.as_bool();
}

void fill_field(const FormField& field, const Value& value) {
    const std::string& key = field.name.key;
    switch (field.name.kind) {
    case FieldKind::LineEdit:
        static_cast<QLineEdit*>(field.widget)
            ->setText(QString::fromStdString(line_edit_text(key, value)));
        break;
    case FieldKind::TextEdit:
        static_cast<QPlainTextEdit*>(field.widget)
            ->setPlainText(QString::fromStdString(text_edit_text(value)));
        break;
    case FieldKind::ComboBox:
        select_item(*static_cast<QComboBox*>(field.widget), key, value);
        break;
    case FieldKind::DoubleSpinBox:
        static_cast<QDoubleSpinBox*>(field.widget)->setValue(value.as_double());
        break;
    case FieldKind::SpinBox:
        // The cast truncates toward zero, so 2.9 sets 2.
        static_cast<QSpinBox*>(field.widget)->setValue(static_cast<int>(value.as_double()));
        break;
    case FieldKind::CheckBox:
        static_cast<QCheckBox*>(field.widget)->setChecked(truth_of(value));
        break;
    }
}

void select_interface(QWidget& dialog, const Map& entry) {
    auto* box = dialog.findChild<QComboBox*>(QStringLiteral("combobox_interface"));
    const Value* interface = entry.find("interface");
    if (!box || !interface)
        return;
    const int index = box->findText(QString::fromStdString(interface->to_text()), Qt::MatchExactly);
    if (index < 0)
        log().warn("Configured interface not available in GUI. Interface set to GUI default.");
    else
        box->setCurrentIndex(index);
}

} // namespace

void fill_form_fields(QWidget& dialog, const Map& entry) {
    // An optional field's object name has "optional_" before its key, so field_for_key must be
    // told which keys are optional to find them. For example, le_optional_x answers key x.
    std::set<std::string> optional_keys;
    for (const auto& field : form_fields(dialog))
        if (field.name.optional)
            optional_keys.insert(field.name.key);
    for (const auto& [key, value] : entry)
        if (const auto field = field_for_key(dialog, key, optional_keys.contains(key)))
            fill_field(*field, value);
    // Because this runs after the loop, its exact-text lookup has the last word over any field the
    // loop found for "interface".
    select_interface(dialog, entry);
}

} // namespace selkora
