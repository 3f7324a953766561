#pragma once
// Small pieces over netCDF-C shared by the product files: error checks, files that close
// themselves, lookups that may find nothing, and whole-variable reads.
#include "corvex/frame_table.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvex::nc {

// IoError "netCDF error ({what}): {library text}" unless `status` is success.
void check(int status, std::string_view what);

// An open netCDF file, closed when it goes.
class File {
public:
    // Creates (or replaces) a netCDF-4 file.
    static File create(const std::filesystem::path& path);
    static File open(const std::filesystem::path& path);
    // A file held in memory; the bytes must outlive the object.
    static File open_memory(std::span<const std::byte> content, std::string_view name);
    File(File&& other) noexcept;
    File& operator=(File&&) = delete;
    ~File();
    int id() const { return id_; }
    // Closes now, reporting a failure to finish the file (the destructor cannot).
    void close();

private:
    explicit File(int id) : id_(id) {}
    int id_ = -1;
};

std::optional<int> find_group(int group_id, std::string_view name);
std::optional<int> find_variable(int group_id, std::string_view name);
int define_group(int group_id, std::string_view name);
int define_dimension(int group_id, std::string_view name, std::size_t length);

std::vector<std::string> variable_names(int group_id);
std::vector<std::string> group_names(int group_id);
// The names of the variable's dimensions.
std::vector<std::string> dimension_names(int group_id, int var_id);
// The number of elements (1 for a scalar); IoError when the product overflows.
std::size_t element_count(int group_id, int var_id);

// IoError when `rows` x `columns` elements are more than the open file can hold.
void check_size(std::size_t rows, std::size_t columns);

// Every element as double, in the library's conversion; IoError for a text variable or one
// too large to read.
std::vector<double> read_doubles(int group_id, int var_id);
// The first element, not-a-number for an empty variable.
double read_first(int group_id, int var_id);

// A text attribute, nullopt when absent or not text.
std::optional<std::string> text_attribute(int group_id, int var_id, std::string_view name);
// A numeric attribute's first value, nullopt when absent or not numeric.
std::optional<double> number_attribute(int group_id, int var_id, std::string_view name);
void put_text_attribute(int group_id, int var_id, std::string_view name, std::string_view text);

} // namespace corvex::nc
