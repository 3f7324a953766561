#pragma once
// One field of a comma-separated line, written so that every CSV reader reads it back.
#include <string>
#include <string_view>

namespace selkora {

// Appends `text` to `line`, in double quotes with inner quotes doubled when it holds a comma, a
// double quote or a line break; unchanged otherwise, so plain fields stay as they always were.
void append_csv_field(std::string& line, std::string_view text);

} // namespace selkora
