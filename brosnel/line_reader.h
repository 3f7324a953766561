#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace brosnel {

// Reads one line ending in LF, CR or CR LF (or at the end of the file) and returns it without its
// terminator. Returns false only when the file is already at its end.
bool read_line(std::FILE* file, std::string& line);

// Splits text at every tab; a tab at the very end does not add an empty last piece.
std::vector<std::string> split_tabs(const std::string& text);

} // namespace brosnel
