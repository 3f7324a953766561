/*
 * Finds a setup form's data fields by their object names: a kind prefix (le_, te_, combobox_,
 * dsb_, sb_, cb_), an optional "optional_" mark, then the configuration key. form_fields gathers
 * each child whose name parses and whose widget class matches the kind. field_for_key goes the
 * other way: it builds each prefixed name for a key and returns the first one that exists with the
 * matching class.
 */
#include "app/setup/form_fields.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>

#include <array>
#include <string_view>

namespace selkora {
namespace {

constexpr std::string_view OPTIONAL_MARK = "optional_";
constexpr std::string_view COMBO_BOX_MARK = "combobox_";

// Pairs a name prefix with the widget kind it announces.
struct Prefix {
    std::string_view text;
    FieldKind kind;
};

// The lookup order of the update dialog.
constexpr std::array<Prefix, 6> PREFIXES = {{{"le_", FieldKind::LineEdit},
                                             {"te_", FieldKind::TextEdit},
                                             {COMBO_BOX_MARK, FieldKind::ComboBox},
                                             {"dsb_", FieldKind::DoubleSpinBox},
                                             {"sb_", FieldKind::SpinBox},
                                             {"cb_", FieldKind::CheckBox}}};

// A prefix counts only when the widget really has that class, so "le_x" on a spin box is not a
// field. The final false covers enum values outside the switch.
bool is_of_kind(QWidget* widget, FieldKind kind) {
    switch (kind) {
    case FieldKind::LineEdit:
        return qobject_cast<QLineEdit*>(widget);
    case FieldKind::TextEdit:
        return qobject_cast<QPlainTextEdit*>(widget);
    case FieldKind::SpinBox:
        return qobject_cast<QSpinBox*>(widget);
    case FieldKind::DoubleSpinBox:
        return qobject_cast<QDoubleSpinBox*>(widget);
    case FieldKind::CheckBox:
        return qobject_cast<QCheckBox*>(widget);
    case FieldKind::ComboBox:
        return qobject_cast<QComboBox*>(widget);
    }
    return false;
}

// Strips the "optional_" mark when present. A name that leaves no key, such as "le_" or
// "le_optional_", is not a field.
std::optional<FieldName> split_key(FieldKind kind, std::string_view rest) {
    FieldName name{kind, std::string(rest)};
    if (rest.starts_with(OPTIONAL_MARK)) {
        name.optional = true;
        name.key = std::string(rest.substr(OPTIONAL_MARK.size()));
    }
    if (name.key.empty())
        return std::nullopt;
    return name;
}

} // namespace

// Examples: "le_optional_log_path" gives a LineEdit with the optional key "log_path",
// "foo_combobox_model" gives a ComboBox with the key "model", and an unknown name gives nullopt.
std::optional<FieldName> parse_field_name(const std::string& object_name) {
    const std::string_view name = object_name;
    // A combo box is recognised anywhere in the name, every other kind by its leading prefix.
    if (const auto at = name.find(COMBO_BOX_MARK); at != std::string_view::npos)
        return split_key(FieldKind::ComboBox, name.substr(at + COMBO_BOX_MARK.size()));
    // Other kinds need their prefix at the very start, and the first matching prefix in PREFIXES
    // decides.
    for (const auto& prefix : PREFIXES)
        if (name.starts_with(prefix.text))
            return split_key(prefix.kind, name.substr(prefix.text.size()));
    return std::nullopt;
}

std::vector<FormField> form_fields(QWidget& dialog) {
    std::vector<FormField> fields;
    // findChildren searches recursively, so fields inside group boxes or tabs are included.
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        const auto name = parse_field_name(widget->objectName().toStdString());
        if (name && is_of_kind(widget, name->kind))
            fields.push_back({*name, widget});
    }
    return fields;
}

std::optional<FormField> field_for_key(QWidget& dialog, const std::string& key, bool optional) {
    // An optional field is looked up only with its mark, so "rate" finds "le_rate" and never
    // "le_optional_rate".
    const std::string rest = optional ? std::string(OPTIONAL_MARK) + key : key;
    // Prefixes are tried in PREFIXES order, so when a form has both le_x and sb_x as matching
    // widgets, the line edit wins.
    for (const auto& prefix : PREFIXES) {
        const QString object_name = QString::fromStdString(std::string(prefix.text) + rest);
        QWidget* widget = dialog.findChild<QWidget*>(object_name);
        if (widget && is_of_kind(widget, prefix.kind))
            return FormField{{prefix.kind, key, optional}, widget};
    }
    return std::nullopt;
}

} // namespace selkora
