/*
 * Wraps netCDF-C calls for the product files: check turns a failing status into IoError, while the
 * find_ lookups and attribute reads return nullopt on failure. File owns a library id; opening one
 * for reading sets the process-wide element_limit from its size, and element_count, check_size and
 * the attribute reads refuse anything larger before allocating. Closing or destroying any open
 * File resets the limit to MAX_ELEMENTS, so it follows the last file opened.
 */
#include "corvex/netcdf_support.h"

#include "common/errors.h"

#include <netcdf.h>
#include <netcdf_mem.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace corvex::nc {
namespace {

// More elements than any product file holds (a day of 1 Hz 2048-channel spectra is 1.8e8):
// a damaged file's dimensions must not make us allocate without bound.
constexpr std::size_t MAX_ELEMENTS = std::size_t{1} << 28;
// A file read holds at most this many elements per byte of its size (ours store each in two
// bytes or more; a compressed one seldom packs more than a few dozen per byte), and never
// fewer than MIN_ELEMENTS.
constexpr std::size_t ELEMENTS_PER_BYTE = 64;
// A 10,000-byte file would allow only 640,000 elements; this floor raises that to 1,048,576.
constexpr std::size_t MIN_ELEMENTS = std::size_t{1} << 20;

// The limit of the file open for reading. The netCDF library is one state per process, and so
// is this.
std::size_t element_limit = MAX_ELEMENTS;

// Files above MAX_ELEMENTS / ELEMENTS_PER_BYTE (4,194,304 bytes) get the maximum, and testing
// before multiplying keeps the product from overflowing; 1,000,000 bytes gives 64,000,000.
std::size_t limit_for(std::uintmax_t file_size) {
    if (file_size > MAX_ELEMENTS / ELEMENTS_PER_BYTE)
        return MAX_ELEMENTS;
    return std::max<std::size_t>(MIN_ELEMENTS, file_size * ELEMENTS_PER_BYTE);
}

// The library needs a null-terminated name, which a string_view need not point to.
std::string name_of(std::string_view name) {
    return std::string(name);
}

} // namespace

void check(int status, std::string_view what) {
    if (status != NC_NOERR)
        throw selkora::IoError("netCDF error (" + std::string(what) + "): " + nc_strerror(status));
}

// NC_CLOBBER replaces an existing file and NC_NETCDF4 allows groups; creating leaves element_limit
// unchanged.
File File::create(const std::filesystem::path& path) {
    int id = -1;
    check(nc_create(path.c_str(), NC_CLOBBER | NC_NETCDF4, &id), path.string());
    return File(id);
}

File File::open(const std::filesystem::path& path) {
    int id = -1;
    check(nc_open(path.c_str(), NC_NOWRITE, &id), path.string());
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // The limit is set only after the open succeeds; a size that cannot be read falls back to the
    // maximum.
    element_limit = error ? MAX_ELEMENTS : limit_for(size);
    return File(id);
}

File File::open_memory(std::span<const std::byte> content, std::string_view name) {
    int id = -1;
    // The library only reads the memory of a file opened without NC_WRITE.
    check(nc_open_mem(name_of(name).c_str(), NC_NOWRITE, content.size(),
                      const_cast<std::byte*>(content.data()), &id),
          name);
    element_limit = limit_for(content.size());
    return File(id);
}

// The source's id becomes -1 so its destructor does not close the file a second time.
File::File(File&& other) noexcept : id_(other.id_) {
    other.id_ = -1;
}

File::~File() {
    if (id_ >= 0) {
        nc_close(id_);
        element_limit = MAX_ELEMENTS;
    }
}

void File::close() {
    const int id = id_;
    // The id is cleared before the status is checked, so a failing close that throws does not
    // leave the destructor to close again.
    id_ = -1;
    element_limit = MAX_ELEMENTS;
    check(nc_close(id), "close");
}

// Any library failure, not only absence, gives nullopt.
std::optional<int> find_group(int group_id, std::string_view name) {
    int id = -1;
    if (nc_inq_grp_ncid(group_id, name_of(name).c_str(), &id) != NC_NOERR)
        return std::nullopt;
    return id;
}

std::optional<int> find_variable(int group_id, std::string_view name) {
    int id = -1;
    if (nc_inq_varid(group_id, name_of(name).c_str(), &id) != NC_NOERR)
        return std::nullopt;
    return id;
}

int define_group(int group_id, std::string_view name) {
    int id = -1;
    check(nc_def_grp(group_id, name_of(name).c_str(), &id), name);
    return id;
}

int define_dimension(int group_id, std::string_view name, std::size_t length) {
    int id = -1;
    check(nc_def_dim(group_id, name_of(name).c_str(), length, &id), name);
    return id;
}

std::vector<std::string> variable_names(int group_id) {
    int count = 0;
    // The first call only counts the ids so the vector can be sized for the second; each name
    // buffer holds the longest name plus its terminator.
    check(nc_inq_varids(group_id, &count, nullptr), "variables");
    std::vector<int> ids(static_cast<std::size_t>(count));
    check(nc_inq_varids(group_id, &count, ids.data()), "variables");
    std::vector<std::string> names;
    for (const int id : ids) {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_varname(group_id, id, name), "variable name");
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> group_names(int group_id) {
    int count = 0;
    // Only direct child groups are listed, with the same two-call pattern.
    check(nc_inq_grps(group_id, &count, nullptr), "groups");
    std::vector<int> ids(static_cast<std::size_t>(count));
    check(nc_inq_grps(group_id, &count, ids.data()), "groups");
    std::vector<std::string> names;
    for (const int id : ids) {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_grpname(id, name), "group name");
        names.emplace_back(name);
    }
    return names;
}

std::vector<std::string> dimension_names(int group_id, int var_id) {
    int count = 0;
    check(nc_inq_varndims(group_id, var_id, &count), "dimensions");
    std::vector<int> ids(static_cast<std::size_t>(count));
    check(nc_inq_vardimid(group_id, var_id, ids.data()), "dimensions");
    std::vector<std::string> names;
    for (const int id : ids) {
        char name[NC_MAX_NAME + 1] = {};
        check(nc_inq_dimname(group_id, id, name), "dimension name");
        names.emplace_back(name);
    }
    return names;
}

std::size_t element_count(int group_id, int var_id) {
    int count = 0;
    check(nc_inq_varndims(group_id, var_id, &count), "dimensions");
    std::vector<int> ids(static_cast<std::size_t>(count));
    check(nc_inq_vardimid(group_id, var_id, ids.data()), "dimensions");
    // A variable without dimensions keeps total at 1. Each factor is checked before multiplying:
    // with a limit of 1,048,576, dimensions 2000 x 600 fail at 600 because 2000 exceeds 1,048,576
    // / 600 = 1747; a zero length skips the test and makes the count 0.
    std::size_t total = 1;
    for (const int id : ids) {
        std::size_t length = 0;
        check(nc_inq_dimlen(group_id, id, &length), "dimension length");
        if (length != 0 && total > element_limit / length)
            throw selkora::IoError("netCDF error (variable size): too many elements");
        total *= length;
    }
    return total;
}

void check_size(std::size_t rows, std::size_t columns) {
    // The rows test alone covers zero columns, where the division cannot be made.
    if ((columns != 0 && rows > element_limit / columns) || rows > element_limit)
        throw selkora::IoError("netCDF error (dimensions): too many elements");
}

std::vector<double> read_doubles(int group_id, int var_id) {
    nc_type type = NC_NAT;
    check(nc_inq_vartype(group_id, var_id, &type), "variable type");
    // Types above NC_STRING are user-defined ones, refused along with the text types.
    if (type == NC_CHAR || type == NC_STRING || type > NC_STRING)
        throw selkora::IoError("netCDF error (variable type): not a number");
    std::vector<double> values(element_count(group_id, var_id));
    if (values.empty())
        return values;
    const int status = nc_get_var_double(group_id, var_id, values.data());
    // A value the double cannot hold is still read; the others are good.
    if (status != NC_ERANGE)
        check(status, "read");
    return values;
}

double read_first(int group_id, int var_id) {
    const auto values = read_doubles(group_id, var_id);
    // The whole variable is read to get this one value.
    return values.empty() ? std::nan("") : values.front();
}

std::optional<std::string> text_attribute(int group_id, int var_id, std::string_view name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(group_id, var_id, name_of(name).c_str(), &type, &length) != NC_NOERR)
        return std::nullopt;
    // A char attribute's length is its character count, and the text keeps any trailing zero byte
    // stored in it.
    if (type == NC_CHAR) {
        if (length > element_limit)
            return std::nullopt;
        std::string text(length, '\0');
        if (length &&
            nc_get_att_text(group_id, var_id, name_of(name).c_str(), text.data()) != NC_NOERR)
            return std::nullopt;
        return text;
    }
    // A string attribute is accepted only with a single value; the library's copy is freed once it
    // is copied.
    if (type == NC_STRING && length == 1) {
        char* value = nullptr;
        if (nc_get_att_string(group_id, var_id, name_of(name).c_str(), &value) != NC_NOERR)
            return std::nullopt;
        std::string text = value ? value : "";
        nc_free_string(1, &value);
        return text;
    }
    return std::nullopt;
}

std::optional<double> number_attribute(int group_id, int var_id, std::string_view name) {
    nc_type type = NC_NAT;
    std::size_t length = 0;
    if (nc_inq_att(group_id, var_id, name_of(name).c_str(), &type, &length) != NC_NOERR ||
        length == 0 || type == NC_CHAR || type == NC_STRING || type > NC_STRING ||
        length > element_limit)
        return std::nullopt;
    // The library fills every value of the attribute, so the buffer holds them all though only the
    // first is returned; NC_ERANGE is accepted as in read_doubles.
    std::vector<double> values(length);
    const int status = nc_get_att_double(group_id, var_id, name_of(name).c_str(), values.data());
    if (status != NC_NOERR && status != NC_ERANGE)
        return std::nullopt;
    return values.front();
}

void put_text_attribute(int group_id, int var_id, std::string_view name, std::string_view text) {
    // Writes text.size() characters with no terminator added.
    check(nc_put_att_text(group_id, var_id, name_of(name).c_str(), text.size(), text.data()), name);
}

} // namespace corvex::nc
