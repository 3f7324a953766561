// CorvexData as a netCDF-4 file: global attributes, one group per head, the platform group.
#include "common/ascii_case.h"
#include "common/errors.h"
#include "common/safe_path.h"
#include "corvex/cf_variables.h"
#include "corvex/corvex.h"
#include "corvex/corvex_data.h"
#include "corvex/netcdf_support.h"
#include "corvex/product_file.h"

#include <netcdf.h>

#include <algorithm>
#include <cmath>

namespace corvex {
namespace {

namespace fs = std::filesystem;

// Order of preference when a head's radiometric quantity is chosen.
constexpr const char* QUANTITIES[] = {"LU", "ES", "ED"};

// Columns whose values are whole numbers in the file.
bool integer_column(std::string_view key) {
    // These columns are read back as integers when every value allows it.
    return key == "SAMPLE" || key == "FRAME_COUNTER" || key == "FLAGS";
}

// The radiometric quantity of a head: the first of LU, ES, ED it holds.
const char* quantity_of(const FrameTable& table) {
    for (const char* quantity : QUANTITIES)
        if (table.find_spectra(quantity))
            return quantity;
    return nullptr;
}

const std::vector<std::string>& column_set(std::string_view level, bool lu) {
    // Levels before L1B get the L1A column sets, all others the L1B sets; the Lu sets end with
    // "LU" itself, the mast sets hold no quantity.
    const bool l1a = level_before(level, "L1B");
    if (lu)
        return l1a ? L1A_LU_COLS : L1B_LU_COLS;
    return l1a ? L1A_EX_COLS : L1B_EX_COLS;
}

double channel_wavelength(const Channel& channel) {
    if (const auto* wavelength = std::get_if<double>(&channel))
        return *wavelength;
    if (const auto* number = std::get_if<std::int64_t>(&channel))
        return static_cast<double>(*number);
    // Channels that are neither wavelengths nor numbers give NaN in the wavelength variable.
    return std::nan("");
}

// Integration times are held in seconds and stored in milliseconds, as the variable says.
void write_column(int group_id, const std::string& key, const AuxColumn& column) {
    const CFVariable& variable = cf_variable(key);
    if (key != "INTTIME_LU") {
        variable.set(group_id, column);
        return;
    }
    std::vector<double> ms;
    for (std::size_t r = 0; r < column.size(); ++r)
        ms.push_back(column.number(r) / Corvex::INTTIME_CAL_FACTOR);
    variable.set(group_id, std::span<const double>(ms));
}

void write_head(int ncid, const std::string& head, const FrameTable& table,
                std::string_view level) {
    const char* quantity = quantity_of(table);
    // A head holding none of LU, ES, ED gets no group in the file at all.
    if (!quantity)
        return;
    const int group = nc::define_group(ncid, head_group_name(head));
    nc::define_dimension(group, "datetime", table.rows());
    nc::define_dimension(group, "wavelength", table.channels.size());
    std::vector<double> wavelengths;
    for (const auto& channel : table.channels)
        wavelengths.push_back(channel_wavelength(channel));
    cf_variable("WAVELENGTH").set(group, std::span<const double>(wavelengths));
    const bool lu = std::string_view(quantity) == "LU";
    // The Lu sets already end with "LU"; for the mast sensor its quantity (say "ES") is appended,
    // so spectra are written at that place in the column order.
    std::vector<std::string> columns = column_set(level, lu);
    if (!lu)
        columns.emplace_back(quantity);
    for (const auto& key : columns) {
        if (key == quantity) {
            // The quantity block and its "_UNC" block are written when present; a missing
            // uncertainty block is skipped without a warning.
            for (const std::string& block : {key, key + "_UNC"})
                if (const SpectralValues* values = table.find_spectra(block))
                    cf_variable(block).set(group, std::span<const double>(*values));
        } else if (const AuxColumn* column = table.find(key)) {
            write_column(group, key, *column);
        }
    }
}

std::size_t dimension_length(int group_id, const char* name) {
    int id = -1;
    std::size_t length = 0;
    if (nc_inq_dimid(group_id, name, &id) != NC_NOERR ||
        nc_inq_dimlen(group_id, id, &length) != NC_NOERR)
        return 0;
    return length;
}

AuxColumn read_column(int group_id, const std::string& key, int var_id, std::size_t rows) {
    AuxColumn column{key, ColumnType::Double, {}, {}, {}};
    if (key == "DATETIME") {
        // Times are read through the datetime reader and padded with NAT up to the group's row
        // count.
        column.type = ColumnType::Time;
        column.ints = get_datetimes_from_nc_var(group_id, var_id);
        column.ints.resize(rows, NAT);
        return column;
    }
    auto values = nc::read_doubles(group_id, var_id);
    values.resize(rows, std::nan(""));
    // Inverse of write_column: 250 ms read back becomes 0.25 s.
    if (key == "INTTIME_LU")
        for (double& value : values)
            value *= Corvex::INTTIME_CAL_FACTOR;
    // An integer column is stored as integers only when every value is finite and below 9e18 in
    // magnitude, which keeps the cast inside the int64 range; a single NaN keeps the whole column
    // as doubles.
    const bool whole = integer_column(key) &&
                       std::all_of(values.begin(), values.end(),
                                   [](double v) { return std::isfinite(v) && std::abs(v) < 9e18; });
    if (whole) {
        column.type = ColumnType::Integer;
        for (const double value : values)
            column.ints.push_back(static_cast<std::int64_t>(value));
    } else {
        column.doubles = std::move(values);
    }
    return column;
}

// The auxiliary columns a head read back holds at most.
constexpr std::size_t MAX_AUX_COLUMNS = 11;

FrameTable read_head(int group, std::string_view file_name, const std::string& group_name,
                     std::string_view level, const ProfileFlags& flags,
                     const WarningHandler& warn) {
    const std::string where = std::string(file_name) + " missing " + group_name;
    FrameTable table;
    const char* quantity = nullptr;
    // The quantity is found by the lower-case variable name ("lu", then "es", then "ed"), the
    // first present one winning.
    for (const char* name : QUANTITIES)
        if (nc::find_variable(group, selkora::ascii_lower(name))) {
            quantity = name;
            break;
        }
    const std::size_t rows = dimension_length(group, "datetime");
    const std::size_t channels = dimension_length(group, "wavelength");
    // A damaged file's dimensions must not make us allocate beyond what it can hold.
    nc::check_size(rows, channels);
    // The auxiliary columns are bounded by the same row count, so they face the same allocation
    // check.
    nc::check_size(rows, MAX_AUX_COLUMNS);
    // A group without radiometric variables is read with the Lu column set.
    const bool lu = !quantity || std::string_view(quantity) == "LU";
    std::vector<std::string> columns = column_set(level, lu);
    // Drops "LU" from the Lu set because the spectra are read separately below; the mast sets hold
    // no quantity entry to drop.
    if (lu)
        columns.pop_back();
    for (const auto& key : columns) {
        const CFVariable& variable = cf_variable(key);
        if (const auto var = nc::find_variable(group, variable.short_name)) {
            table.auxiliary.push_back(read_column(group, key, *var, rows));
            continue;
        }
        // FRAME_COUNTER may always be absent, and Velmar temperature and salinity when the flags
        // contain NO_TS; any other missing column is warned about and filled with NaN.
        const bool expected_absent =
            key == "FRAME_COUNTER" ||
            ((key == "TEMP_VELMAR" || key == "SAL_VELMAR") && flags.contains("NO_TS"));
        if (expected_absent)
            continue;
        warn(where + " variable '" + variable.short_name + "'.");
        table.auxiliary.push_back(
            {key, ColumnType::Double, {}, std::vector<double>(rows, std::nan("")), {}});
    }
    // Spectra are placed after every auxiliary column read.
    table.spectral_position = table.auxiliary.size();
    if (!quantity) {
        warn(where + " no radiometric data.");
    } else {
        table.spectral_group = quantity;
        if (const auto var = nc::find_variable(group, "wavelength")) {
            auto wavelengths = nc::read_doubles(group, *var);
            // Wavelengths are padded with NaN up to the wavelength dimension.
            wavelengths.resize(channels, std::nan(""));
            for (const double wavelength : wavelengths)
                table.channels.emplace_back(wavelength);
        } else {
            warn(where + " variable wavelength.");
            // Without a wavelength variable the channels are numbered 0 to channels-1.
            for (std::size_t c = 0; c < channels; ++c)
                table.channels.emplace_back(static_cast<std::int64_t>(c));
        }
        for (const std::string& block : {std::string(quantity), std::string(quantity) + "_UNC"})
            if (const auto var = nc::find_variable(group, selkora::ascii_lower(block))) {
                auto values = nc::read_doubles(group, *var);
                // Each block is padded with NaN to rows*channels, row-major like the in-memory
                // spectra.
                values.resize(rows * channels, std::nan(""));
                if (block == quantity)
                    table.spectra.assign(values.begin(), values.end());
                else
                    table.extra_spectra.push_back({block, {values.begin(), values.end()}});
            }
    }
    // Every column and block now holds (or is padded to) the rows of the group.
    table.resize(rows);
    return table;
}

} // namespace

void CorvexData::write_netcdf_file(const fs::path& file) const {
    // Global attributes first, then one group per non-empty head in items order, then the platform
    // group, then the file is closed.
    nc::File out = nc::File::create(file);
    write_global_attributes(out.id(), *this);
    for (const auto& [head, table] : items())
        write_head(out.id(), head, *table, ref.level);
    platform.write_netcdf(nc::define_group(out.id(), "platform_data"));
    out.close();
}

fs::path CorvexData::write_netcdf(const fs::path& path, bool append_deployment_dir) const {
    // The writer callback writes the full content into the temporary path it is given; emptiness
    // is decided here and passed along.
    return place_netcdf(path, ref, append_deployment_dir, empty(),
                        [&](const fs::path& temporary) { write_netcdf_file(temporary); });
}

namespace {

CorvexData read_data(int ncid, std::string_view file_name, const WarningHandler& warn) {
    VelmarData platform;
    // The platform group is optional; without it the platform data stay default.
    if (const auto group = nc::find_group(ncid, "platform_data"))
        platform = VelmarData::from_netcdf(*group);
    CorvexData data(Reference{});
    // The global attributes replace the whole ProfileRecord base, ref and flags included, before
    // the head reads below use ref.level and flags.
    static_cast<ProfileRecord&>(data) = read_global_attributes(ncid, ContainerKind::Data, warn);
    data.platform = std::move(platform);
    for (const char* head : HEAD_KEYS) {
        const std::string group_name = head_group_name(head);
        const auto group = nc::find_group(ncid, group_name);
        // A missing head group is warned about and that head's table stays empty.
        if (!group) {
            warn(std::string(file_name) + " missing " + group_name + " data.");
            continue;
        }
        data[head] = read_head(*group, file_name, group_name, data.ref.level, data.flags, warn);
    }
    return data;
}

} // namespace

CorvexData CorvexData::from_netcdf(const fs::path& path, const WarningHandler& warn) {
    nc::File file = nc::File::open(path);
    // Warnings name the file by its base name only.
    return read_data(file.id(), path.filename().string(), warn);
}

CorvexData CorvexData::from_netcdf_memory(std::span<const std::byte> content, std::string_view name,
                                          const WarningHandler& warn) {
    nc::File file = nc::File::open_memory(content, name);
    // The in-memory file is read exactly like one on disk, with `name` in place of the file name.
    return read_data(file.id(), name, warn);
}

} // namespace corvex
