/*
 * Checks an entry's variable lists before a save, and fills in a default precision.
 * check_variables runs lengths, then types, then formats, and each check throws SetupRefused so
 * the dialog can show the message. default_precision is separate and only adds a missing
 * variable_precision.
 */
#include "app/setup/variable_checks.h"

#include "app/setup/setup_refusal.h"
#include "common/errors.h"
#include "instruments/variable_precision.h"

#include <optional>

namespace selkora {
namespace {

bool is_variable_key(const std::string& key) {
    // Any key containing "variable_" counts, variable_names included, so every such key must be a
    // list as long as the names.
    return key.find("variable_") != std::string::npos;
}

std::optional<std::size_t> list_size(const Value* value) {
    if (!value || !value->is_list())
        return std::nullopt;
    return value->as_list().size();
}

void check_lengths(const Map& entry) {
    const auto names = list_size(entry.find("variable_names"));
    for (const auto& [key, value] : entry)
        if (is_variable_key(key) && (!names || list_size(&value) != names))
            throw SetupRefused("Inconsistent length. Variable Names, Variable Units, Variable "
                               "Columns,Variable Types, and Variable Precision must have the same "
                               "number of elements separated by commas.");
}

void check_types(const Map& entry, bool text_allowed) {
    const Value* types = entry.find("variable_types");
    if (!types)
        return;
    for (const auto& type : types->as_list())
        if (type != Value("int") && type != Value("float") &&
            !(text_allowed && type == Value("str")))
            throw SetupRefused("Invalid variable type");
}

// The drivers' own rule, so that the form refuses exactly what the instrument would.
void check_precision(const Map& entry) {
    try {
        check_variable_precision(entry);
    } catch (const ValueError& error) {
        throw SetupRefused(error.what());
    }
}

} // namespace

void check_variables(const Map& entry, bool text_allowed) {
    check_lengths(entry);
    // Runs after check_lengths, so variable_types, when present, is already known to be a list
    // before as_list is called on it.
    check_types(entry, text_allowed);
    check_precision(entry);
}

void default_precision(Map& entry) {
    if (entry.contains("variable_precision"))
        return;
    const Value* names = entry.find("variable_names");
    const std::size_t count = names && names->is_list() ? names->as_list().size() : 0;
    entry["variable_precision"] = List(count, Value("%s"));
}

} // namespace selkora
