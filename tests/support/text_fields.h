#pragma once
// Records of test files and logs cut into their fields.
#include <string>
#include <vector>

// The fields of `text` between the separators, empty ones included.
inline std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
        fields.push_back(text.substr(start, end - start));
    fields.push_back(text.substr(start));
    return fields;
}
