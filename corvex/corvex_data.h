#pragma once
// Calibrated data of one Corvex profile, one table per head (levels L1A to L1C), and its files:
// an object dump, CSV files and a netCDF-4 file.
#include "corvex/frame_table.h"
#include "corvex/global_attributes.h"
#include "corvex/velmar_data.h"
#include "corvex/warnings.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvex {

// Columns written to netCDF, in this order, by level and head kind.
inline const std::vector<std::string> L1A_LU_COLS = {
    "SAMPLE", "DATETIME",   "PRES",      "HEADING", "TILT_X",
    "TILT_Y", "INTTIME_LU", "TEMP_SPEC", "FLAGS",   "LU"};
inline const std::vector<std::string> L1B_LU_COLS = {
    "SAMPLE", "DATETIME",   "DEPTH",     "TEMP_VELMAR", "SAL_VELMAR", "HEADING",
    "TILT",   "INTTIME_LU", "TEMP_SPEC", "FLAGS",       "LU"};
inline const std::vector<std::string> L1A_EX_COLS = {"FRAME_COUNTER", "DATETIME", "FLAGS"};
inline const std::vector<std::string> L1B_EX_COLS = {
    "FRAME_COUNTER", "DATETIME", "DEPTH", "TEMP_VELMAR", "SAL_VELMAR", "TILT", "FLAGS"};

// The heads in container order, and their netCDF groups.
inline constexpr std::array<const char*, 3> HEAD_KEYS = {"prt", "stb", "crn"};
// "prt" -> "portside", "stb" -> "starboard", "crn" -> "crowsnest"; ValueError "Invalid item."
// for any other head.
std::string head_group_name(std::string_view head);

class CorvexData : public ProfileRecord {
public:
    FrameTable prt; // port Lu head
    FrameTable stb; // starboard Lu head
    FrameTable crn; // mast irradiance sensor
    VelmarData platform;

    explicit CorvexData(Reference ref);

    // "prt", "stb" or "crn"; ValueError "Invalid item." for any other name ("meta" and "flags"
    // are the members of the same names).
    FrameTable& operator[](std::string_view head);
    const FrameTable& operator[](std::string_view head) const;

    // The non-empty Lu heads, prt then stb.
    std::vector<std::pair<std::string, const FrameTable*>> lu() const;
    void set_lu(FrameTable port, FrameTable starboard);
    FrameTable& ex() { return crn; }
    const FrameTable& ex() const { return crn; }
    static std::vector<std::string> ex_keys() { return {"crn"}; }

    // The non-empty heads in the order prt, stb, crn.
    std::vector<std::string> keys() const;
    std::vector<const FrameTable*> values() const;
    std::vector<std::pair<std::string, const FrameTable*>> items() const;

    // True when any head table is non-empty.
    explicit operator bool() const;
    // No head table has data and every meta value is missing.
    bool empty() const;

    // The whole container in the library's dump form (see README); into a folder, the file is
    // ref.get_filename(".crvxdump"). Nothing written (nullopt) for an empty container. The file
    // is written whole or not at all.
    std::optional<std::filesystem::path> write_dump(const std::filesystem::path& path) const;
    // ValueError "Not a Corvex data dump: {}" for a file that is not one, or a damaged one.
    static CorvexData read_dump(const std::filesystem::path& path);

    // "{base}.meta.csv" and "{base}.{head}.csv", or "{base}.zip" holding them with `zip`.
    // Nothing written (empty list) for an empty container.
    std::vector<std::filesystem::path> write_csv(const std::filesystem::path& path,
                                                 bool zip = false, bool index = false,
                                                 bool header = true,
                                                 bool append_deployment_dir = true) const;

    // The CSV files write_csv writes, as (file name, content), without the zip: for a caller
    // that places them itself.
    std::vector<std::pair<std::string, std::string>> csv_contents(bool index = false,
                                                                  bool header = true) const;

    // ref.get_filename() in `path` (and the deployment folder); empty path when nothing was
    // written. The file appears whole or not at all.
    std::filesystem::path write_netcdf(const std::filesystem::path& path,
                                       bool append_deployment_dir = true) const;
    // The netCDF content written straight into `file` (created or replaced), whatever the
    // container holds: for a caller that names and places the file itself.
    void write_netcdf_file(const std::filesystem::path& file) const;

    // IoError when the file cannot be opened or read; ValueError when it is not a product file.
    static CorvexData from_netcdf(const std::filesystem::path& path,
                                  const WarningHandler& warn = log_warning);
    // The same from a file held in memory; `name` stands for its base name in warnings.
    static CorvexData from_netcdf_memory(std::span<const std::byte> content, std::string_view name,
                                         const WarningHandler& warn = log_warning);
};

} // namespace corvex
