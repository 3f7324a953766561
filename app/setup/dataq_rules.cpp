/*
 * Maps the dataq form's eight channel check boxes and name fields to and from the entry's
 * channels_enabled and channels_names lists, and checks its equation variables. fill ticks and
 * names channels from the entry and drops variable keys that hold a single empty text.
 * review_missing lets the variable fields stay empty. save rebuilds both channel lists from the
 * form and requires at least one channel. It then checks the variables and compiles each equation,
 * so a bad one is refused in the dialog.
 */
#include "app/setup/dataq_rules.h"

#include "app/setup/setup_refusal.h"
#include "app/setup/variable_checks.h"
#include "codecs/equation/equation.h"
#include "common/errors.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QWidget>

namespace selkora {
namespace {

// Widget names number channels 1 to 8, while channels_enabled stores them as 0 to 7.
constexpr int CHANNELS = 8;

// Returns null when the form has no such box, so callers check before use.
QCheckBox* channel_box(QWidget& dialog, int number) {
    return dialog.findChild<QCheckBox*>(QString("checkbox_channel%1_enabled").arg(number));
}

QLineEdit* channel_name(QWidget& dialog, int number) {
    return dialog.findChild<QLineEdit*>(QString("optional_le_channel%1_name").arg(number));
}

// True only for a list of exactly one empty text, such as [""]. It is false for [] and for ["",
// ""].
bool is_single_empty_text(const Value& value) {
    return value.is_list() && value.as_list().size() == 1 && value.as_list()[0] == Value("");
}

void fill(QWidget& dialog, Map& entry) {
    // Indices that are not integers or fall outside 0 to 7 are skipped, so 8 or -1 ticks nothing,
    // and a stored 0 ticks checkbox_channel1_enabled.
    if (const Value* enabled = entry.find("channels_enabled"); enabled && enabled->is_list())
        for (const Value& channel : enabled->as_list())
            if (channel.is_int() && channel.as_int() >= 0 && channel.as_int() < CHANNELS)
                if (QCheckBox* box = channel_box(dialog, static_cast<int>(channel.as_int()) + 1))
                    box->setChecked(true);
    if (const Value* names = entry.find("channels_names"); names && names->is_list()) {
        const List& list = names->as_list();
        // Names past the eighth or past the end of the list are ignored, and a non-text name
        // leaves its field as it was.
        for (int i = 0; i < CHANNELS && i < static_cast<int>(list.size()); ++i)
            if (QLineEdit* field = channel_name(dialog, i + 1); field && list[i].is_text())
                field->setText(QString::fromStdString(list[i].as_text()));
    }
    // Keys are collected first and erased after the loop, so the map is not changed while it is
    // being iterated.
    std::vector<std::string> unset;
    for (const auto& [key, value] : entry)
        if (key.rfind("variable_", 0) == 0 && is_single_empty_text(value))
            unset.push_back(key);
    for (const auto& key : unset)
        entry.erase(key);
}

// The extra variables are optional: an empty list stands for none.
void review_missing(QWidget&, Map& entry, std::vector<MissingField>& missing) {
    // Each missing key that starts with "variable" is stored as an empty list, so the entry holds
    // it even though the field was blank.
    for (const auto& field : missing)
        if (field.key.rfind("variable", 0) == 0)
            entry[field.key] = List{};
    // Removing these keeps the dialog from refusing the save over optional variables.
    std::erase_if(missing, [](const MissingField& field) {
        return field.display_name.rfind("Variable", 0) == 0;
    });
}

void save(QWidget& dialog, Map& entry) {
    List enabled, names;
    for (int number = 1; number <= CHANNELS; ++number) {
        // Ticking the box for channel 3 stores index 2, and indices are added in ascending order.
        if (QCheckBox* box = channel_box(dialog, number); box && box->isChecked())
            enabled.emplace_back(number - 1);
        QLineEdit* field = channel_name(dialog, number);
        // Every channel gets a name slot, empty when its field is absent or blank, so names always
        // has eight items that line up with the channel numbers.
        names.emplace_back(field ? field->text().trimmed().toStdString() : std::string());
    }
    // The refusal comes before the entry is touched, so no channel key changes.
    if (enabled.empty())
        throw SetupRefused("At least one channel must be enabled.",
                           "Nothing to log if no channels are enabled.");
    entry["channels_enabled"] = enabled;
    entry["channels_names"] = names;
    check_variables(entry);
    // Refused here with the driver's own message rather than failing every line at sea.
    if (const Value* equations = entry.find("variable_equations");
        equations && equations->is_list())
        for (const Value& text : equations->as_list())
            try {
                // Non-text items are compiled from their text form. Only ValueError becomes a
                // refusal; other exceptions pass on to the caller.
                equation::Equation::compile(text.is_text() ? text.as_text() : text.to_text());
            } catch (const ValueError& e) {
                throw SetupRefused(e.what());
            }
    // Defaults are set only when a key is absent, so a stored false for log_products stays false.
    if (!entry.contains("log_raw"))
        entry["log_raw"] = false;
    if (!entry.contains("log_products"))
        entry["log_products"] = true;
}

} // namespace

ModuleRules dataq_rules() {
    ModuleRules rules;
    rules.fill = fill;
    rules.review_missing = review_missing;
    rules.save = save;
    return rules;
}

} // namespace selkora
