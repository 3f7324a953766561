#pragma once
// A setup form and a configuration entry, field by field: saving reads every field into the
// entry; the update dialog fills every field that shows a key of the entry.
#include "app/setup/module_rules.h"
#include "common/value.h"

#include <vector>

class QWidget;

namespace selkora {

// Stores the value of every field of the form held by `dialog` under its key in `entry`, in form
// order, and returns the required fields left empty (their keys stay as they were; an empty
// optional field stores empty text). Throws SetupRefused "Unable to parse special variable: ..."
// at the first text that does not convert.
std::vector<MissingField> read_form_fields(QWidget& dialog, Map& entry);

// Shows each key of `entry`, in entry order, in the field that shows it, and selects the
// configured interface. Values a combo box does not offer leave its default (and are logged).
// Throws ValueError when a value does not suit its field's kind.
void fill_form_fields(QWidget& dialog, const Map& entry);

} // namespace selkora
