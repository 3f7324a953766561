/*
 * Appends one CSV field to a line, quoting it only when it holds a comma, quote or line break.
 */
#include "common/csv_field.h"

namespace selkora {

void append_csv_field(std::string& line, std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        line += text;
        return;
    }
    line += '"';
    for (const char c : text) {
        // Doubles each inner quote: a"b becomes "a""b".
        if (c == '"')
            line += '"';
        line += c;
    }
    line += '"';
}

} // namespace selkora
