// Spectral stray light: the matrices of each method, kept per method, and their product with
// every spectrum of the Lu heads.
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/corvex.h"
#include "corvex/errors.h"
#include "corvex/optics.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace corvex {
namespace {

// Spectra corrected per product: large enough for the matrix product to run at full speed,
// small enough that the copy of the block stays in cache.
constexpr Eigen::Index BLOCK_ROWS = 256;

// Pads to at least four digits with leading zeros: 7 gives "0007", while 12345 stays "12345".
std::string four_digits(int serial) {
    char text[16];
    std::snprintf(text, sizeof text, "%04d", serial);
    return text;
}

// The core wavelengths of the head's Lu definition.
std::vector<double> lu_wavelengths(const meridane::Instrument& codec, int serial) {
    // The wavelengths come from the first calibration definition whose frame header contains the
    // tag (for serial 7, "Z0007") and whose core group is LU; later matches are never looked at.
    const std::string tag = "Z" + four_digits(serial);
    for (const meridane::Parser& definition : codec.cal()) {
        if (definition.frame_header.find(tag) == std::string::npos ||
            definition.core_groupname != "LU")
            continue;
        std::vector<double> wavelengths;
        // Each core field's id gives one wavelength. An id that does not parse becomes NaN instead
        // of failing, so the vector keeps one entry per channel.
        for (const std::size_t i : definition.core_variables)
            wavelengths.push_back(selkora::parse_double(definition.id[i]).value_or(std::nan("")));
        return wavelengths;
    }
    throw selkora::ValueError("Missing or invalid LU calibration.");
}

// The head a table belongs to, for the stray-light correction: "prt", "stb", or empty.
std::string lu_head_of(std::string_view key, int prt_serial, int stb_serial) {
    if (key == "prt" || key == "stb")
        return std::string(key);
    // Lu frame headers only ("Z" in sixth place), never dark frames ("D" in fifth).
    if (key.size() < 6 || key[5] != 'Z' || key[4] == 'D')
        return {};
    // The head is matched by the serial's four-digit suffix. prt is tried before stb, so a key
    // ending in both serials goes to prt.
    if (key.ends_with(four_digits(prt_serial)))
        return "prt";
    if (key.ends_with(four_digits(stb_serial)))
        return "stb";
    return {};
}

// Replaces every spectrum with the matrix times it, in blocks of BLOCK_ROWS rows. done and total
// place this table's rows within the progress of the whole correction. A channel-count mismatch
// throws before anything changes.
void correct_table(FrameTable& table, const Eigen::MatrixXd& matrix, const Progress& progress,
                   std::size_t done, std::size_t total) {
    const auto n = static_cast<Eigen::Index>(table.channels.size());
    if (n != matrix.rows())
        throw selkora::ValueError("Stray light matrix of " + std::to_string(matrix.rows()) +
                                  " channels for spectra of " + std::to_string(n) + " channels.");
    const auto rows = static_cast<Eigen::Index>(table.rows());
    // This is a row-major view over the table's own storage, with spectrum r at r*n to r*n+n-1, so
    // assigning to it writes the corrected values back in place.
    Eigen::Map<RowMatrix> spectra(table.spectra.data(), rows, n);
    RowMatrix block;
    for (Eigen::Index first = 0; first < rows; first += BLOCK_ROWS) {
        const Eigen::Index count = std::min(BLOCK_ROWS, rows - first);
        // Each spectrum s becomes M s: for a block of spectra as rows, S M^T.
        block.noalias() = spectra.middleRows(first, count) * matrix.transpose();
        spectra.middleRows(first, count) = block;
        // Progress counts finished rows over all tables: with done 512, first 256, count 256 and
        // total 2048, it reports 0.5.
        if (progress)
            progress(static_cast<double>(done + static_cast<std::size_t>(first + count)) /
                     static_cast<double>(total));
    }
    table.integer_counts = false;
}

// A cell that is empty or holds only spaces and tabs becomes NaN, so "1,,2" gives 1, NaN, 2, and a
// trailing comma adds a final NaN. row counts the non-empty lines before this one and is reported
// one-based.
std::vector<double> split_cells(std::string_view line, std::size_t row, std::string_view name) {
    std::vector<double> cells;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = line.find(',', start);
        // When no comma is left, comma - start is huge, so substr takes the rest of the line.
        const std::string_view cell = line.substr(start, comma - start);
        if (cell.find_first_not_of(" \t") == std::string_view::npos) {
            cells.push_back(std::nan(""));
        } else {
            const auto value = selkora::parse_double(cell);
            if (!value)
                throw selkora::ValueError(std::string(name) + ": invalid number on line " +
                                          std::to_string(row + 1) + ".");
            cells.push_back(*value);
        }
        if (comma == std::string_view::npos)
            return cells;
        start = comma + 1;
    }
}

} // namespace

// Splits the text into lines at LF, dropping an optional CR, and skips empty lines. Every line
// must have as many cells as the first. All cells but the last two of each line form one column,
// so 4 lines of 6 cells give a 4 by 4 matrix.
Eigen::MatrixXd parse_line_spread_function(std::string_view text, std::string_view name) {
    std::vector<std::vector<double>> rows;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        if (!line.empty()) {
            rows.push_back(split_cells(line, rows.size(), name));
            if (rows.back().size() != rows.front().size())
                throw selkora::ValueError(std::string(name) + ": line " +
                                          std::to_string(rows.size()) + " has " +
                                          std::to_string(rows.back().size()) + " cells, line 1 " +
                                          std::to_string(rows.front().size()) + ".");
        }
        start = end + 1;
    }
    if (rows.empty() || rows.front().size() < 3)
        throw selkora::ValueError(std::string(name) +
                                  ": a line spread function needs at least three columns.");
    // The last two columns describe the rows; the others, swapped, are the reference lines.
    const auto lines = static_cast<Eigen::Index>(rows.front().size() - 2);
    Eigen::MatrixXd lsf(lines, static_cast<Eigen::Index>(rows.size()));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (Eigen::Index c = 0; c < lines; ++c)
            lsf(c, static_cast<Eigen::Index>(r)) = rows[r][static_cast<std::size_t>(c)];
    return lsf;
}

// The file is read whole in binary mode, so CR characters reach the parser, which strips them.
// Error messages name only the file name.
Eigen::MatrixXd read_line_spread_function(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileNotFoundError("No such file or directory: '" + path.string() + "'");
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return parse_line_spread_function(text, path.filename().string());
}

// Matrices are built once per method and kept in ssl_c_, and later calls return the stored set. A
// method that throws stores nothing. "fwhm" without a width stores an empty set, so its debug
// message appears only on the first call.
const StrayLightMatrices& Corvex::ssl_c(const std::string& method) {
    if (const auto it = ssl_c_.find(method); it != ssl_c_.end())
        return it->second;
    StrayLightMatrices matrices;
    if (method == "fwhm") {
        if (SPEC_FWHM > 0) {
            // This is the Gaussian sigma for the given full width at half maximum, FWHM / 2.3548:
            // an FWHM of 10 gives a sigma of about 4.25.
            const double sigma = SPEC_FWHM / (2 * std::sqrt(2 * std::log(2.0)));
            matrices["prt"] = std::make_shared<const Eigen::MatrixXd>(
                simple_ssl_c(lu_wavelengths(*this, prt_head_sn), sigma, 10));
            matrices["stb"] = std::make_shared<const Eigen::MatrixXd>(
                simple_ssl_c(lu_wavelengths(*this, stb_head_sn), sigma, 10));
        } else {
            selkora::diag::get("Corvex")->debug(
                "Spectral FWHM not set, simple spectral stray light correction not applied.");
        }
    } else if (method == "zong06") {
        // One matrix, built from the ancillary line spread function file, serves both heads.
        const auto matrix = std::make_shared<const Eigen::MatrixXd>(
            zong06_ssl_c(read_line_spread_function(anc_folder / LINE_SPREAD_FUNCTION_FILE)));
        matrices["prt"] = matrix;
        matrices["stb"] = matrix;
    } else {
        throw selkora::ValueError("Spectral stray light correction method not supported.");
    }
    return ssl_c_.emplace(method, std::move(matrices)).first->second;
}

// The method is recorded first, even for "none" or when ssl_c throws. Matching tables are gathered
// before any product so that the total row count for progress is known. Tables of no head, of a
// head without a matrix, or without channels stay unchanged.
void Corvex::correct_ssl(FrameTables& tables, const std::string& method, const Progress& progress) {
    ssl_method = method;
    if (method == "none")
        return;
    const StrayLightMatrices& matrices = ssl_c(method);
    std::vector<std::pair<FrameTable*, const Eigen::MatrixXd*>> work;
    std::size_t total = 0;
    for (auto& [key, table] : tables) {
        const std::string head = lu_head_of(key, prt_head_sn, stb_head_sn);
        const auto matrix = matrices.find(head);
        if (head.empty() || matrix == matrices.end() || table.channels.empty())
            continue;
        work.emplace_back(&table, matrix->second.get());
        total += table.rows();
    }
    std::size_t done = 0;
    for (const auto& [table, matrix] : work) {
        correct_table(*table, *matrix, progress, done, total);
        done += table->rows();
    }
}

} // namespace corvex
