/*
 * Reads a setup form back into a configuration entry. read_form_fields visits every field in form
 * order and stores each control's value under its key. Text is stripped and then converted. An
 * empty required text field is not stored but is added to the returned list of missing fields,
 * while an empty optional one is stored as empty text. A conversion that fails throws SetupRefused
 * and ends the whole read.
 */
#include "app/setup/field_mapping.h"

#include "app/setup/field_values.h"
#include "app/setup/form_fields.h"
#include "app/setup/setup_refusal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

namespace selkora {
namespace {

// A text field: empty text is missing (or empty text when optional); other text converts.
template <typename Convert>
void read_text(const FieldName& name, const QString& raw, Map& entry,
               std::vector<MissingField>& missing, Convert convert) {
    const std::string text = strip(raw.toStdString());
    if (text.empty()) {
        if (name.optional)
            entry[name.key] = std::string();
        else
            missing.push_back({name.key, display_name(name.key)});
        return;
    }
    try {
        // The converter's own message becomes the refusal's details, and the field's display name
        // goes in the main text.
        entry[name.key] = convert(text);
    } catch (const std::exception& error) {
        throw SetupRefused("Unable to parse special variable: " + display_name(name.key),
                           error.what());
    }
}

void read_field(const FormField& field, Map& entry, std::vector<MissingField>& missing) {
    const FieldName& name = field.name;
    switch (name.kind) {
    case FieldKind::LineEdit:
        read_text(name, static_cast<QLineEdit*>(field.widget)->text(), entry, missing,
                  [&](const std::string& text) { return line_edit_value(name.key, text); });
        break;
    case FieldKind::TextEdit:
        read_text(name, static_cast<QPlainTextEdit*>(field.widget)->toPlainText(), entry, missing,
                  [](const std::string& text) { return text_edit_value(text); });
        break;
    case FieldKind::SpinBox:
        // Spin boxes, check boxes and combo boxes always yield a value, so they can never be
        // reported missing.
        entry[name.key] = static_cast<QSpinBox*>(field.widget)->value();
        break;
    case FieldKind::DoubleSpinBox:
        entry[name.key] = static_cast<QDoubleSpinBox*>(field.widget)->value();
        break;
    case FieldKind::CheckBox:
        entry[name.key] = static_cast<QCheckBox*>(field.widget)->isChecked();
        break;
    case FieldKind::ComboBox:
        entry[name.key] = combo_box_value(
            name.key, static_cast<QComboBox*>(field.widget)->currentText().toStdString());
        break;
    }
}

} // namespace

std::vector<MissingField> read_form_fields(QWidget& dialog, Map& entry) {
    std::vector<MissingField> missing;
    for (const auto& field : form_fields(dialog))
        read_field(field, entry, missing);
    return missing;
}

} // namespace selkora
