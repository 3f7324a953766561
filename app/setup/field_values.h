#pragma once
// How the text of a setup form field becomes the value stored under its configuration key, and
// how a stored value is shown again. Plain functions of texts and values, free of widgets.
#include "common/value.h"

#include <string>
#include <string_view>

namespace selkora {

// Surrounding blanks (spaces, tabs, line breaks) removed.
std::string strip(std::string_view text);

// A key as messages show it: "log_path" reads "Log Path".
std::string display_name(std::string_view key);

// A line edit's stripped, non-empty text under `key`: terminators and separators are ASCII byte
// strings typed with escapes; keys containing "variable_" are lists split at "," (of integers
// for "variable_columns"); every other key keeps the text. ValueError when it does not convert.
Value line_edit_value(const std::string& key, std::string_view text);

// A plain-text edit's stripped, non-empty text: a list of texts split at ",".
Value text_edit_value(std::string_view text);

// A combo box's text: "on" and "off" are booleans, numbers are numbers, anything else is text;
// the keys whose lists name things (interface, model, relay modes) always keep the text.
Value combo_box_value(const std::string& key, const std::string& text);

// A stored value as its line edit shows it (the inverse of line_edit_value).
std::string line_edit_text(const std::string& key, const Value& value);

// A stored value as its plain-text edit shows it: list items one per line.
std::string text_edit_text(const Value& value);

} // namespace selkora
