#pragma once
// The identity of one Corvex profile at one processing level: the identifiers, file and folder
// names derived from it, and the processing history it carries.
#include "common/value.h"
#include "corvex/frame_table.h"
#include "corvex/warnings.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace corvex {

// The version text of this library, written into every product file.
const std::string& library_version();

// A deployment label ("Hawaii-2024") or number (3, written "D03").
using Deployment = std::variant<std::string, std::int64_t>;

// The parts of a profile uid: platform, instrument, unique time, site code.
struct ProfileUid {
    int platform = 0;
    int instrument = 0;
    TimeNs udt = NAT;
    std::string site;
    bool operator==(const ProfileUid&) const = default;
};

// The parts of an id: the profile uid's and the level.
struct ParsedId {
    ProfileUid uid;
    std::string level;
    bool operator==(const ParsedId&) const = default;
};

// One line of the processing history.
struct HistoryEntry {
    TimeNs date = NAT;
    std::string user;
    std::string program;
    selkora::Value arguments;
    bool operator==(const HistoryEntry&) const = default;
};

class Reference {
public:
    int instrument = 0;
    int platform = 0;
    TimeNs udt = NAT; // unset: not-a-time
    std::string site;
    std::string level;
    std::string mode;
    Deployment deployment = std::string();
    std::string history;
    std::string version = library_version();

    Reference() = default;
    Reference(int instrument, int platform, TimeNs udt, std::string site, std::string level,
              std::string mode, Deployment deployment = std::string(), std::string history = {},
              std::string version = library_version());

    bool operator==(const Reference&) const = default;

    // Four digits, zero-padded.
    std::string instrument_str() const;
    std::string platform_str() const;
    // "%Y%m%dT%H%M%S" in UTC; ValueError "No unique datetime (udt)." when unset.
    std::string udt_str() const;
    // First two characters of the site in upper case; a longer site warns "Site code is longer
    // than 2 characters. Using first two characters.".
    std::string site_code(const WarningHandler& warn = log_warning) const;
    // A text unchanged; a number as "D" and two digits.
    std::string deployment_str() const;
    std::string deployment_uid() const;
    // ValueError "Level %s not supported." for an unknown level.
    std::string level_description() const;
    std::string profile_uid() const;
    std::string id() const;
    // id, ".NRT" in mode NRT, then `ext`.
    std::string get_filename(std::string_view ext = ".nc") const;
    std::string get_dirname() const;
    bool is_valid() const { return udt != NAT; }
    // id when udt is set, else "[platform_]instrument.NO_UDT.level".
    std::string to_string() const;

    // Appends "time,user,program,arguments-json\n" (UTC time "%Y-%m-%dT%H:%M:%SZ").
    void append_to_history(std::string_view program, const selkora::Value& arguments);
    // ValueError "Invalid history line: {}" for a line that cannot be read.
    std::vector<HistoryEntry> unpack_history() const;

    // ValueError "Invalid profile_uid: %s" (and for parts that are not numbers or a time).
    static ProfileUid parse_profile_uid(std::string_view text);
    static ParsedId parse_id(std::string_view text);
    // "rudics" -> "NRT", "internal_memory" -> "DM"; ValueError "Unknown mode %s." otherwise.
    static std::string source_to_mode(std::string_view source);
};

// Levels compare as texts: "L1B" and later means "L1B", "L1C", "L1D", "L2".
inline bool level_before(std::string_view level, std::string_view other) {
    return level < other;
}

} // namespace corvex
