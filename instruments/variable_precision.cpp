/*
 * Validates variable_precision by applying each format to one integer. The first failure becomes a
 * ValueError naming the variable and the format.
 */
#include "instruments/variable_precision.h"

#include "common/errors.h"
#include "common/printf_format.h"

namespace selkora {
namespace {

bool is_unset_precision(const List& formats) {
    return formats.size() == 1 && formats.front() == Value("");
}

std::string variable_name(const Map& entry, std::size_t i) {
    const Value* names = entry.find("variable_names");
    if (names && names->is_list() && i < names->as_list().size())
        return names->as_list()[i].to_text();
    // Falls back to a 1-based position when the names are absent or too few, e.g. the third format
    // becomes "variable 3".
    return "variable " + std::to_string(i + 1);
}

} // namespace

void check_variable_precision(const Map& entry) {
    const Value* precision = entry.find("variable_precision");
    if (!precision || !precision->is_list() || is_unset_precision(precision->as_list()))
        return;
    const List& formats = precision->as_list();
    for (std::size_t i = 0; i < formats.size(); ++i) {
        try {
            // The index serves as the sample number. Any exception from parsing, formatting or
            // reading the element as text is reported as the same invalid-format error.
            PrintfFormat::parse(formats[i].as_text()).format(Value(static_cast<long long>(i)));
        } catch (const std::exception&) {
            throw ValueError("Invalid variable precision format for " + variable_name(entry, i) +
                             ": " + formats[i].to_text() +
                             ". Expect type specific formatting (e.g. %d or %.3f) separated by "
                             "commas.");
        }
    }
}

} // namespace selkora
