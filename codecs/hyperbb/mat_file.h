#pragma once
// A reader of the MATLAB level-5 MAT-files that hold HyperBB calibrations: top-level numeric
// arrays and structures of numeric arrays, compressed or not, in either byte order. Every
// numeric class (double, single, integers, logical) reads as double; characters, cells, sparse
// arrays, objects and deeper structures are skipped. Sizes are checked against the bytes that
// hold them, so a damaged file fails with ValueError instead of allocating or reading beyond it.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace hyperbb {

// A real numeric array in column-major order; `rows` is its first dimension and `cols` the
// product of the others.
struct MatArray {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> values;

    double at(std::size_t row, std::size_t col) const { return values[col * rows + row]; }
    bool is_vector() const { return rows == 1 || cols == 1; }
};

// A top-level variable: an array, or a 1-by-1 structure whose numeric fields are kept.
struct MatVariable {
    bool is_struct = false;
    MatArray array;
    std::map<std::string, MatArray> fields;
};

class MatFile {
public:
    // Throws ValueError when the file cannot be read or is not a level-5 MAT-file.
    static MatFile read(const std::string& path);
    static MatFile parse(std::string_view bytes);

    const std::map<std::string, MatVariable>& variables() const { return variables_; }
    // The numeric field `field` of the structure `name`; ValueError when either is missing.
    const MatArray& field(const std::string& name, const std::string& field) const;

private:
    std::map<std::string, MatVariable> variables_;
};

} // namespace hyperbb
