/*
 * Splits text input for the file readers: read_line takes one line at a time from a C stream, and
 * split_tabs cuts a line into tab-separated fields.
 */
#include "line_reader.h"

namespace brosnel {

bool read_line(std::FILE* file, std::string& line) {
    line.clear();
    int c = std::getc(file);
    if (c == EOF) {
        return false;
    }
    while (c != EOF && c != '\n') {
        // A CR ends the line; the byte after it is pushed back unless it completes a CR LF pair.
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) {
                std::ungetc(next, file);
            }
            break;
        }
        line.push_back(static_cast<char>(c));
        c = std::getc(file);
    }
    return true;
}

std::vector<std::string> split_tabs(const std::string& text) {
    std::vector<std::string> pieces;
    std::string::size_type start = 0;
    while (true) {
        const auto tab = text.find('\t', start);
        if (tab == std::string::npos) {
            // An empty text still yields one empty piece, while "a\t" yields only "a".
            if (start < text.size() || pieces.empty()) {
                pieces.push_back(text.substr(start));
            }
            return pieces;
        }
        pieces.push_back(text.substr(start, tab - start));
        start = tab + 1;
    }
}

} // namespace brosnel
