#pragma once
// Text recordings rewritten as binary MrdView files (what Brosnel reads), and the three arrays
// of a calibration that reports need.
#include "codecs/meridane/warnings.h"
#include "corvex/frame_table.h"

#include <filesystem>
#include <vector>

namespace corvex {

// Writes every Corvex Lu table (keys MRD, X or Y, L, D or C, Z, serial), in map order and row
// order, as binary frames "MRDX" + the key's characters 5 to 10, each followed by the 7-byte
// MrdView timestamp of its EXTERNAL_TIMESTAMP (7 zero bytes without one). Other tables are
// left out with a warning. Values are taken by field key, so the tables must still hold
// DATEFIELD and TIMEFIELD. A value that does not fit its field is a ValueError naming table,
// row and field; the file is then not written. Returns the number of frames written.
std::size_t write_mrd_binary(const FrameTables& tables, const std::filesystem::path& path,
                             const meridane::WarningHandler& warn = meridane::log_warning);

struct SimpleCal {
    std::vector<double> wl;       // nm
    std::vector<double> slope;    // a1 of each core field
    std::vector<double> int_time; // cint of each core field, s
};

// The first definition of the calibration at `path`: core ids as wavelengths, rows 1 and 3 of
// its core coefficients.
SimpleCal read_cal_simple(const std::filesystem::path& path);

} // namespace corvex
