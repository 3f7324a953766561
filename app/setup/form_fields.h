#pragma once
// The input fields of a setup form. A control takes part by its object name: the prefix tells
// its kind (le_ line edit, te_ plain-text edit, sb_ spin box, dsb_ double spin box, cb_ check box,
// any name holding combobox_ a combo box), the rest is the configuration key, and a key
// beginning with "optional_" marks a field that may stay empty (le_optional_px_reg_path_prt sets
// px_reg_path_prt). Controls named otherwise belong to their module's rules.
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace selkora {

enum class FieldKind { LineEdit, TextEdit, SpinBox, DoubleSpinBox, CheckBox, ComboBox };

struct FieldName {
    FieldKind kind;
    std::string key;
    bool optional = false;
};

struct FormField {
    FieldName name;
    QWidget* widget;
};

// The field an object name stands for, or nullopt when the name follows no field prefix.
std::optional<FieldName> parse_field_name(const std::string& object_name);

// Every field of the form held by `dialog`, in form order. A control whose name promises a kind
// it is not is skipped.
std::vector<FormField> form_fields(QWidget& dialog);

// The field that shows `key`: the first of le_, te_, combobox_, dsb_, sb_, cb_ + key (with
// "optional_" before the key when `optional`) that the form holds; nullopt when none.
std::optional<FormField> field_for_key(QWidget& dialog, const std::string& key, bool optional);

} // namespace selkora
