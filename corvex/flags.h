#pragma once
// Quality information of a Corvex profile: per-sample flags, profile flags with their three
// verdicts, and the two integrity words (the float's files, the instrument's data). Each is an
// integer bit field in the product files, described there by CF flag attributes.
#include "corvex/frame_table.h"
#include "corvex/warnings.h"

#include <cstdint>
#include <initializer_list>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvex {

// Bits of the per-sample flag word (variable FLAGS).
struct SampleFlag {
    enum Bit : int {
        PRES = 0,
        TILT = 1,
        SHADE = 2,
        LU_SATURATED = 3,
        STATS = 4,
        ORGANELLI16_QUESTIONABLE = 5,
        ORGANELLI16_BAD = 6,
    };

    // 1, 2, 4, ..., 64 (8-bit signed in the CF attributes).
    static std::vector<std::int8_t> flag_masks();
    // "pres tilt shade lu_saturated stats organelli16_questionable organelli16_bad"
    static std::string flag_meanings();
    static std::pair<std::int8_t, std::int8_t> valid_range();
    // The meanings whose masks are set in `word`, in mask order.
    static std::vector<std::string> active_flags_str(std::int64_t word);
};

// A set of profile flag names; names outside the table may be held (check_missing finds them)
// but have no bit.
class ProfileFlags {
public:
    ProfileFlags() = default;
    ProfileFlags(std::initializer_list<std::string> names);

    void add(const std::string& name);
    // ValueError "Profile flag {} not set." when absent.
    void remove(const std::string& name);
    bool any(std::initializer_list<std::string_view> names) const;
    bool contains(std::string_view name) const;
    auto begin() const { return names_.begin(); }
    auto end() const { return names_.end(); }
    std::size_t size() const { return names_.size(); }
    explicit operator bool() const { return !names_.empty(); }
    bool operator==(const ProfileFlags&) const = default;

    // The 32-character binary text of to_int(), most significant bit first.
    std::string to_string() const;

    // False, with the warning "Missing flag(s): %s", when a set name is not in the table.
    bool check_missing(const WarningHandler& warn = log_warning) const;
    // "BAD", "QUESTIONABLE" or "GOOD".
    std::string sys_health() const;
    std::string obs_quality() const;
    // Deprecated: warns "svc_quality is deprecated. Use obs_quality instead."; "BAD" or "GOOD".
    std::string svc_quality(const WarningHandler& warn = log_warning) const;

    // Sum of 2^bit of the set flags; ValueError "Unknown profile flag {}." for a name outside
    // the table.
    std::uint32_t to_int() const;
    // Adds every known flag whose bit is set; other bits are ignored, set flags stay.
    void set_from_int(std::uint32_t word);

    // True for a name of the table.
    static bool is_known(std::string_view name);
    // Every known name in bit order.
    static std::vector<std::string> names();

    static std::vector<std::uint32_t> flag_masks();
    // The names in bit order, in lower case, each followed by one blank.
    static std::string flag_meanings();
    static std::pair<std::uint32_t, std::uint32_t> valid_range();

private:
    std::set<std::string> names_;
};

// The float's integrity word: the message file's word in the low half, the log file's in the
// high half.
class VelmarIntegrity {
public:
    // ValueError "Velmar integrity word out of range: {}" for a word outside 0...65535.
    explicit VelmarIntegrity(std::int64_t message_word = 0, std::int64_t log_word = 0);

    std::uint32_t value() const { return value_; }
    bool operator==(const VelmarIntegrity&) const = default;
    std::vector<std::string> active_flags_str() const;

    static std::vector<std::uint32_t> flag_masks();
    // Meanings as written in files: CF-safe, one per mask in mask order.
    static std::string flag_meanings();
    static std::vector<std::string> flag_meanings_list();
    static std::pair<std::uint32_t, std::uint32_t> valid_range();

    // The word as read back from a file.
    static VelmarIntegrity from_value(std::uint32_t value);

private:
    std::uint32_t value_ = 0;
};

// The instrument's integrity word, given or computed from the decoded frame tables.
class CorvexIntegrity {
public:
    CorvexIntegrity() = default;
    // ValueError "Corvex integrity value out of range: {}" outside 0...4294967295.
    explicit CorvexIntegrity(std::int64_t value);
    explicit CorvexIntegrity(const FrameTables& tables, bool profile_shape_integrity = false);

    std::uint32_t value() const { return value_; }
    bool operator==(const CorvexIntegrity&) const = default;
    std::vector<std::string> active_flags_str() const;

    static std::uint32_t compute(const FrameTables& tables, bool profile_shape_integrity = false);

    static std::vector<std::uint32_t> flag_masks();
    // In files: lower case, blanks as "_".
    static std::string flag_meanings();
    // For people: "missing frames", "no Lu data from one head", ...
    static std::vector<std::string> flag_meanings_list();
    static std::pair<std::uint32_t, std::uint32_t> valid_range();

private:
    std::uint32_t value_ = 0;
};

// The pair of integrity words a profile carries.
struct DataIntegrity {
    VelmarIntegrity platform;
    CorvexIntegrity instrument;
    bool operator==(const DataIntegrity&) const = default;
};

} // namespace corvex
