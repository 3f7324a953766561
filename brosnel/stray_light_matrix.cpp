/*
 * Reads a square stray-light correction matrix from text: read_matrix_token gives one field at a
 * time and no value at a line end, which ParseStrayLightLile uses to close a row. The first row
 * sets the width; every later row must match it, and the number of rows must equal it.
 */
#include "stray_light_matrix.h"

#include "console.h"
#include "file_handle.h"
#include "text_number.h"

namespace brosnel {

namespace {

bool ends_line(int c) {
    return c == '\n' || c == '\r' || c == EOF || c >= 128;
}

} // namespace

KVSCommon::KVSOptional<std::string> read_matrix_token(std::FILE* file) {
    int c = std::getc(file);
    if (ends_line(c)) {
        if (c == '\r') {
            const int next = std::getc(file);
            if (next != '\n' && next != EOF) {
                std::ungetc(next, file);
            }
        }
        return {};
    }
    std::string token;
    while (true) {
        if (c == '\t' || c == ',' || c == ' ') {
            break;
        }
        if (c == '\n' || c == '\r') {
            // The line end is pushed back, so the next call returns no value and closes the row.
            std::ungetc(c, file);
            break;
        }
        if (c == EOF || c >= 128) {
            break;
        }
        token.push_back(static_cast<char>(c));
        c = std::getc(file);
    }
    return KVSCommon::KVSOptional<std::string>(std::move(token));
}

void StrayLightCorrMatrix::ParseStrayLightLile(const std::string& path) {
    FileHandle file(std::fopen(path.c_str(), "r"));
    if (!file) {
        fail("StrayLightCorrMatrix::ParseStrayLightLile Cannot open stray light file: " + path);
    }
    rows_.clear();
    std::size_t width = 0;
    // A blank line gives no value at once and is skipped without adding a row.
    while (!std::feof(file.get())) {
        auto token = read_matrix_token(file.get());
        if (!token.has_value()) {
            continue;
        }
        std::vector<double> row;
        while (token.has_value()) {
            // Consecutive separators give empty tokens, which number turns into 0, so "1,,2" is a
            // row of three values, while a trailing "2," adds nothing.
            row.push_back(number(token.value()));
            token = read_matrix_token(file.get());
        }
        if (rows_.empty()) {
            width = row.size();
        } else if (row.size() != width) {
            fail("StrayLightCorrMatrix::ParseStrayLightLile  Length of row: " +
                 std::to_string(rows_.size()) + " len: " + std::to_string(row.size()) +
                 " FirstRow Len: " + std::to_string(width));
        }
        rows_.push_back(std::move(row));
    }
    // An empty file leaves zero rows and zero width, which passes this check.
    if (rows_.size() != width) {
        fail("StrayLightCorrMatrix::ParseStrayLightLile  Height: " + std::to_string(rows_.size()) +
             "  not same as width: " + std::to_string(width));
    }
}

const std::vector<double>& StrayLightCorrMatrix::operator[](std::size_t row) const {
    if (row >= rows_.size()) {
        fail("StrayLightCorrMatrix:operator[]  idx: " + std::to_string(row) +
             " out of range: " + std::to_string(rows_.size()));
    }
    return rows_[row];
}

} // namespace brosnel
