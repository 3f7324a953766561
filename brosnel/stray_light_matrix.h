#pragma once

#include "kvs_optional.h"

#include <cstdio>
#include <string>
#include <vector>

namespace brosnel {

// Reads one token of a matrix file: no value at a line end, the end of the file or a byte of 128
// or more; otherwise the characters up to a tab, comma or space (consumed) or a line end (left for
// the next call). A separator met first gives an empty token.
KVSCommon::KVSOptional<std::string> read_matrix_token(std::FILE* file);

// A square matrix of double read from a text file of comma-, tab- or space-separated rows.
class StrayLightCorrMatrix {
public:
    void ParseStrayLightLile(const std::string& path);

    const std::vector<double>& operator[](std::size_t row) const;
    std::size_t row_count() const { return rows_.size(); }
    void clear() { rows_.clear(); }

private:
    std::vector<std::vector<double>> rows_;
};

} // namespace brosnel
