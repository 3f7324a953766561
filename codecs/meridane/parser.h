#pragma once
// Parser: the definition of one frame type, read from a telemetry definition (.tdf) or
// calibration (.cal) file or filled in code. The fields are a public data model: the parallel
// lists describe field i at entry i, in file order.
#include "codecs/meridane/data_types.h"
#include "codecs/meridane/warnings.h"

#include <filesystem>
#include <istream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace meridane {

// Coefficient-major: row k holds coefficient k of every field of a group, in field order.
using CoefficientMatrix = std::vector<std::vector<double>>;

class Parser {
public:
    static constexpr int SN_NOT_SET = -999;

    // An empty definition, to be read or filled in code.
    Parser() = default;
    // Reads the definition file at `path`.
    explicit Parser(const std::filesystem::path& path, bool immersed = false,
                    const WarningHandler& warn = log_warning);
    // Spelled out so that a literal path is never taken for the `immersed` flag.
    explicit Parser(const char* path, bool immersed = false,
                    const WarningHandler& warn = log_warning)
        : Parser(std::filesystem::path(path), immersed, warn) {}

    // Parses one definition file and completes the definition. Errors propagate; the object is
    // then not usable.
    void read(const std::filesystem::path& path, const WarningHandler& warn = log_warning);
    void read(std::istream& in, const WarningHandler& warn = log_warning);

    // Appends one field as a definition line would; for definitions built in code.
    void add_field(const std::string& field_type, const std::string& field_id,
                   const std::string& field_units, std::optional<int> length,
                   const std::string& code, const std::string& fit,
                   std::vector<double> coefficients = {});

    // What `read` does after the last line: layout, checksum position, groups and the checks of
    // data type against fit type. Definitions built in code call it once all fields are added.
    void complete();

    // Multi-line summary: the frame header, then one tab-indented line per property.
    std::string to_string() const;

    std::string instrument;
    int sn = SN_NOT_SET;
    std::string frame_header;
    int frame_header_length = 0;
    bool immersed = false;
    std::optional<int> frame_rate;
    std::optional<int> baudrate;
    std::map<std::string, double> calibration_time;
    std::optional<double> calibration_temperature;
    std::optional<double> calibration_dark_average;
    std::optional<std::string> response_temperature;
    std::optional<std::string> response_dark_average;
    std::vector<double> thermal_response;

    std::vector<std::string> type;
    std::vector<std::string> id;
    std::vector<std::string> key;
    std::vector<std::string> units;
    bool variable_frame_length = false;
    std::vector<std::optional<int>> field_length;
    std::vector<std::string> field_separator;
    std::vector<std::string> data_type;
    std::vector<int> cal_nlines;
    std::vector<std::string> fit_type;
    // Per field its coefficients; empty when it has none.
    std::vector<std::vector<double>> cal_coefs;

    int frame_nfields = 0;
    int frame_length = 0;
    BinaryLayout frame_fmt;
    std::optional<std::string> frame_terminator;
    std::string frame_terminator_bytes;
    std::optional<int> check_sum_index;

    std::vector<std::size_t> core_variables;
    std::vector<std::size_t> unusable_variables;
    std::vector<std::size_t> auxiliary_variables;
    std::string core_groupname;
    std::string unusable_groupname;
    std::optional<CoefficientMatrix> core_cal_coefs;
    std::optional<CoefficientMatrix> unusable_cal_coefs;

private:
    void layout_fixed_fields();
    void check_variable_length_types() const;
    void rename_nmea_checksum();
    void locate_check_sum();
    void build_groups();
    void check_fit_types() const;
};

} // namespace meridane
