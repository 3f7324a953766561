#pragma once
// The codec's Instrument: the definitions of every frame type one radiometer emits, keyed by
// frame header, and the operations that find, decode, check and calibrate frames with them.
#include "codecs/meridane/parser.h"
#include "codecs/meridane/values.h"
#include "codecs/meridane/warnings.h"

#include <concepts>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace meridane {

// Definitions in registration order; registering a known header replaces its definition in
// place.
class DefinitionMap {
public:
    void insert(Parser parser);
    const Parser* find(std::string_view header) const;
    std::size_t size() const { return parsers_.size(); }
    bool empty() const { return parsers_.empty(); }
    auto begin() const { return parsers_.begin(); }
    auto end() const { return parsers_.end(); }

private:
    std::vector<Parser> parsers_;
};

struct CalibrationOptions {
    // Evaluate auxiliary fields; unset means "only when the definition has no core fields".
    std::optional<bool> flag_get_auxiliary_variables;
};

// Result of one frame search. The views point into the searched buffer.
struct FrameSearch {
    std::string_view frame;                  // empty when no frame was found
    std::optional<std::string> frame_header; // header of the frame, or of a rejected frame
    std::string_view rest;                   // what the caller keeps for the next search
    std::string_view unrecognised;           // consumed bytes that are not a frame
};

using CalibratedFrame = std::pair<ValueMap, Validity>;

// One frame of an MrdView raw file.
struct FrameContainer {
    std::string header;
    ValueMap data;
    std::optional<double> timestamp; // seconds since 1970 UTC; nullopt when impossible ("NaN")
    Validity valid = Validity::NotChecked;
};

struct MrdViewMetadata {
    std::string file_name;
    std::uintmax_t file_size = 0;
    double file_created = 0; // seconds since 1970 UTC
    double file_modified = 0;
    bool mrdhdr_present = false;
    std::map<std::string, long> valid_frames;
    std::map<std::string, long> invalid_frames;
    long invalid_timestamps = 0;
    std::uintmax_t ignored_bytes = 0;
};

class Instrument {
public:
    static constexpr const char* ARCHIVE_EXTENSIONS[] = {".sip", ".zip"};
    static constexpr const char* DEFINITION_EXTENSIONS[] = {".cal", ".tdf"};

    explicit Instrument(WarningHandler warn = log_warning) : warn_(std::move(warn)) {}
    explicit Instrument(const std::vector<std::filesystem::path>& paths, bool immersed = false,
                        WarningHandler warn = log_warning);

    // Each path is a folder, a .sip/.zip archive or a .cal/.tdf file.
    void read_calibration(const std::vector<std::filesystem::path>& paths, bool immersed = false);
    void read_calibration_file(const std::filesystem::path& path, bool immersed = false);
    void read_calibration_dir(const std::filesystem::path& path, bool immersed = false);
    // Extracts the archive beside itself, then reads its definition members in archive order.
    void read_sip_file(const std::filesystem::path& path, bool immersed = false);
    // Registers a definition under its frame header (definitions built in code use it too).
    void register_parser(Parser parser);

    const DefinitionMap& cal() const { return cal_; }
    std::size_t max_frame_header_length() const { return max_frame_header_length_; }

    FrameSearch find_frame(std::string_view buffer) const;
    // The result points into the buffer, which must outlive it.
    template <typename Temporary>
    requires std::same_as<Temporary, std::string> FrameSearch find_frame(Temporary&& buffer)
    const = delete;
    // Length of the longest end of `bytes` that is the beginning of a registered header: bytes
    // that a reader fed block by block keeps until the next block completes the header.
    std::size_t partial_header_length(std::string_view bytes) const;

    CalibratedFrame parse_frame(std::string_view frame,
                                const std::optional<std::string>& frame_header = std::nullopt,
                                const CalibrationOptions& options = {}) const;

    // Raw values, one per field (one fewer for text frames: the terminator has none).
    static std::vector<RawValue> decode(std::string_view frame, const Parser& parser);
    static CalibratedFrame calibrate(const std::vector<RawValue>& raw, const Parser& parser,
                                     std::optional<std::string_view> frame = std::nullopt,
                                     std::optional<bool> flag_get_auxiliary_variables = {});
    static RawValue _decode_ascii_data(RawValue value, std::string_view data_type,
                                       bool force_ascii = false);
    static FieldValue _fit_data(const RawValue& value, std::string_view fit_type,
                                const std::vector<double>& cal_coefs,
                                std::optional<double> aint = std::nullopt, bool immersed = false);
    // The core-group form: the formula applied element by element to whole arrays; row k of
    // `cal_coefs` holds coefficient k of every element.
    static std::vector<double> _fit_data(std::span<const double> values, std::string_view fit_type,
                                         const CoefficientMatrix& cal_coefs,
                                         std::optional<double> aint = std::nullopt,
                                         bool immersed = false);
    static std::uint8_t compute_check_sum(std::string_view frame, int check_sum_index = -3);

    std::pair<std::vector<FrameContainer>, MrdViewMetadata>
    read_mrdview(const std::filesystem::path& path, const CalibrationOptions& options = {}) const;

    // The text forms of every definition, in registration order.
    std::string to_string() const;

    const WarningHandler& warning_handler() const { return warn_; }

private:
    const Parser& definition_for(std::string_view frame,
                                 const std::optional<std::string>& frame_header) const;

    DefinitionMap cal_;
    std::size_t max_frame_header_length_ = 0;
    WarningHandler warn_;
};

} // namespace meridane
