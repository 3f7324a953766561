/*
 * Derives the names and identifiers of a Corvex profile from Reference fields and parses them
 * back. profile_uid builds "[platform_]instrument.udt[.site]", id adds the level, and get_filename
 * and get_dirname give the product's file and folder names. parse_profile_uid and parse_id reverse
 * the uid and id forms using the fixed-width time parsers defined here. The history is
 * newline-separated "time,user,program,json" text that append_to_history extends and
 * unpack_history splits back into entries.
 */
#include "corvex/reference.h"

#include "common/ascii_case.h"
#include "common/errors.h"
#include "common/json.h"
#include "common/utc_time.h"

#include <date/date.h>

#include <pwd.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>

#ifndef SELKORA_VERSION_TEXT
// Used when the build supplies no version text.
#define SELKORA_VERSION_TEXT "0"
#endif

namespace corvex {
namespace {

using namespace std::chrono;

std::string four_digits(int number) {
    char text[16];
    // Zero-padded to at least four digits; a larger number prints in full, e.g. 7 gives "0007" and
    // 12345 gives "12345".
    std::snprintf(text, sizeof text, "%04d", number);
    return text;
}

std::string format_seconds(TimeNs time, const char* pattern) {
    // The nanosecond count is floored to whole seconds before formatting, so the text never
    // carries fractions.
    return date::format(pattern, floor<seconds>(sys_time<nanoseconds>(nanoseconds(time))));
}

// Exactly `count` decimal digits.
std::optional<int> digits(std::string_view text, std::size_t at, std::size_t count) {
    // A range running past the end yields nullopt instead of reading out of bounds; signs and
    // spaces are not digits and also give nullopt.
    if (at + count > text.size())
        return std::nullopt;
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i])))
            return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// A UTC time from its parts; nullopt for a date or time that does not exist.
std::optional<TimeNs> utc_time(std::optional<int> y, std::optional<int> mo, std::optional<int> d,
                               std::optional<int> h, std::optional<int> mi, std::optional<int> s) {
    // Hours, minutes and seconds are range-checked here. Month and day are left to
    // year_month_day::ok, which rejects e.g. 2023-02-29 or month 13.
    if (!y || !mo || !d || !h || !mi || !s || *h > 23 || *mi > 59 || *s > 59)
        return std::nullopt;
    const date::year_month_day day{date::year{*y}, date::month(static_cast<unsigned>(*mo)),
                                   date::day(static_cast<unsigned>(*d))};
    if (!day.ok())
        return std::nullopt;
    const auto time = date::sys_days(day) + hours(*h) + minutes(*mi) + seconds(*s);
    // Nanoseconds since the Unix epoch, e.g. 1970-01-02T00:00:00 gives 86400000000000.
    return duration_cast<nanoseconds>(time.time_since_epoch()).count();
}

// "%Y%m%dT%H%M%S"
std::optional<TimeNs> parse_compact(std::string_view text) {
    // Fixed layout of 8 date digits, "T" and 6 time digits, e.g. "20240131T120000".
    if (text.size() != 15 || text[8] != 'T')
        return std::nullopt;
    return utc_time(digits(text, 0, 4), digits(text, 4, 2), digits(text, 6, 2), digits(text, 9, 2),
                    digits(text, 11, 2), digits(text, 13, 2));
}

// "%Y-%m-%dT%H:%M:%S"
std::optional<TimeNs> parse_iso_seconds(std::string_view text) {
    if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
        text[13] != ':' || text[16] != ':')
        return std::nullopt;
    return utc_time(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2), digits(text, 11, 2),
                    digits(text, 14, 2), digits(text, 17, 2));
}

std::optional<int> parse_number(std::string_view text) {
    // At most nine digits, so the value always fits in an int.
    if (text.empty() || text.size() > 9)
        return std::nullopt;
    return digits(text, 0, text.size());
}

// The login name of the user running the program.
std::string login_name() {
    // Tries the variables in order, skipping unset or empty ones, then the password entry of the
    // effective user, and finally the numeric uid as text.
    for (const char* variable : {"LOGNAME", "USER", "LNAME", "USERNAME"})
        if (const char* value = std::getenv(variable); value && *value)
            return value;
    if (const passwd* entry = getpwuid(geteuid()))
        return entry->pw_name;
    return std::to_string(geteuid());
}

} // namespace

const std::string& library_version() {
    // Built once, on first use.
    static const std::string version = SELKORA_VERSION_TEXT;
    return version;
}

Reference::Reference(int instrument_, int platform_, TimeNs udt_, std::string site_,
                     std::string level_, std::string mode_, Deployment deployment_,
                     std::string history_, std::string version_)
    : instrument(instrument_), platform(platform_), udt(udt_), site(std::move(site_)),
      level(std::move(level_)), mode(std::move(mode_)), deployment(std::move(deployment_)),
      history(std::move(history_)), version(std::move(version_)) {}

std::string Reference::instrument_str() const {
    return four_digits(instrument);
}

std::string Reference::platform_str() const {
    return four_digits(platform);
}

std::string Reference::udt_str() const {
    if (udt == NAT)
        throw selkora::ValueError("No unique datetime (udt).");
    return format_seconds(udt, "%Y%m%dT%H%M%S");
}

std::string Reference::site_code(const WarningHandler& warn) const {
    // The handler only warns; the result still uses the first two characters. A shorter site, even
    // an empty one, is returned whole in upper case.
    if (site.size() > 2)
        warn("Site code is longer than 2 characters. Using first two characters.");
    return selkora::ascii_upper(site.substr(0, 2));
}

std::string Reference::deployment_str() const {
    if (const auto* text = std::get_if<std::string>(&deployment))
        return *text;
    char text[32];
    // At least two digits: 3 gives "D03", 123 gives "D123".
    std::snprintf(text, sizeof text, "D%02lld",
                  static_cast<long long>(std::get<std::int64_t>(deployment)));
    return text;
}

std::string Reference::deployment_uid() const {
    return platform_str() + "." + deployment_str();
}

std::string Reference::level_description() const {
    // Only the first two characters of the level are used, so "L1C" gives "Level L1: Calibrated
    // Corvex Measurements", while "L2" has its own text "Level 2: ...".
    if (level == "L0A" || level == "L0B" || level == "L0C")
        return "Level " + level.substr(0, 2) + ": Raw Corvex Measurements";
    if (level == "L1A" || level == "L1B" || level == "L1C" || level == "L1D")
        return "Level " + level.substr(0, 2) + ": Calibrated Corvex Measurements";
    if (level == "L2")
        return "Level 2: Products derived from Corvex Measurements";
    throw selkora::ValueError("Level " + level + " not supported.");
}

std::string Reference::profile_uid() const {
    // Free-fall mode carries only instrument and time, e.g. "0012.20240131T120000". Other modes
    // prefix the platform and add the site code when a site is set, e.g.
    // "0003_0012.20240131T120000.HA".
    if (mode == "FF")
        return instrument_str() + "." + udt_str();
    std::string uid = platform_str() + "_" + instrument_str() + "." + udt_str();
    if (!site.empty())
        uid += "." + site_code();
    return uid;
}

std::string Reference::id() const {
    return profile_uid() + "." + level;
}

std::string Reference::get_filename(std::string_view ext) const {
    std::string name = id();
    // E.g. id "0003_0012.20240131T120000.L1A" in mode NRT with the default ext gives
    // "0003_0012.20240131T120000.L1A.NRT.nc".
    if (mode == "NRT")
        name += ".NRT";
    name += ext;
    return name;
}

std::string Reference::get_dirname() const {
    // Same text as deployment_uid, e.g. platform 3 with deployment 5 gives "0003.D05".
    return platform_str() + "." + deployment_str();
}

std::string Reference::to_string() const {
    // Unlike id, this never throws for a missing udt and falls back to the NO_UDT form.
    if (udt != NAT)
        return id();
    if (mode == "FF")
        return instrument_str() + ".NO_UDT." + level;
    return platform_str() + "_" + instrument_str() + ".NO_UDT." + level;
}

void Reference::append_to_history(std::string_view program, const selkora::Value& arguments) {
    // The current UTC time to the second, ending in "Z"; unpack_history strips that Z before
    // parsing.
    history += selkora::format_utc(selkora::now_utc_seconds(), "%Y-%m-%dT%H:%M:%SZ");
    // Only the first three commas separate fields when the line is read back, so commas inside the
    // JSON arguments survive.
    history += "," + login_name() + "," + std::string(program) + "," +
               selkora::write_json(arguments) + "\n";
}

std::vector<HistoryEntry> Reference::unpack_history() const {
    std::vector<HistoryEntry> entries;
    std::size_t start = 0;
    while (start < history.size()) {
        // A last line without a trailing newline is still read.
        std::size_t end = history.find('\n', start);
        if (end == std::string::npos)
            end = history.size();
        const std::string_view line(history.data() + start, end - start);
        start = end + 1;
        // Empty lines, such as a doubled newline, are skipped rather than rejected.
        if (line.empty())
            continue;
        const auto invalid = [&] {
            return selkora::ValueError("Invalid history line: " + std::string(line));
        };
        std::size_t comma[3];
        std::size_t from = 0;
        // Locates exactly the first three commas; a line with fewer is invalid.
        for (auto& position : comma) {
            position = line.find(',', from);
            if (position == std::string_view::npos)
                throw invalid();
            from = position + 1;
        }
        std::string_view date_text = line.substr(0, comma[0]);
        // A single trailing "Z" is optional, so times written with or without it parse.
        if (!date_text.empty() && date_text.back() == 'Z')
            date_text.remove_suffix(1);
        const auto date = parse_iso_seconds(date_text);
        if (!date)
            throw invalid();
        HistoryEntry entry;
        entry.date = *date;
        entry.user = std::string(line.substr(comma[0] + 1, comma[1] - comma[0] - 1));
        entry.program = std::string(line.substr(comma[1] + 1, comma[2] - comma[1] - 1));
        try {
            entry.arguments = selkora::parse_json(line.substr(comma[2] + 1), false);
        } catch (const selkora::ValueError&) {
            // A JSON parse failure is reported as the invalid-line error carrying the whole line.
            throw invalid();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

ProfileUid Reference::parse_profile_uid(std::string_view text) {
    const auto invalid = [&] {
        return selkora::ValueError("Invalid profile_uid: " + std::string(text));
    };
    std::vector<std::string_view> parts;
    std::size_t from = 0;
    while (true) {
        const std::size_t dot = text.find('.', from);
        // Splits on every dot; the last part runs to the end. A text without dots gives one part
        // and is rejected below.
        parts.push_back(text.substr(from, dot == std::string_view::npos ? dot : dot - from));
        if (dot == std::string_view::npos)
            break;
        from = dot + 1;
    }
    if (parts.size() != 2 && parts.size() != 3)
        throw invalid();
    ProfileUid uid;
    // Free-fall ids carry the instrument alone.
    const std::size_t underscore = parts[0].find('_');
    // Platform stays 0 when the first part has no underscore, e.g. "0012.20240131T120000" gives
    // platform 0 and instrument 12.
    std::optional<int> platform = 0;
    std::optional<int> instrument;
    if (underscore == std::string_view::npos) {
        instrument = parse_number(parts[0]);
    } else {
        platform = parse_number(parts[0].substr(0, underscore));
        instrument = parse_number(parts[0].substr(underscore + 1));
    }
    const auto udt = parse_compact(parts[1]);
    if (!platform || !instrument || !udt)
        throw invalid();
    uid.platform = *platform;
    uid.instrument = *instrument;
    uid.udt = *udt;
    // The site is kept as written, neither checked nor upper-cased.
    if (parts.size() == 3)
        uid.site = std::string(parts[2]);
    return uid;
}

ParsedId Reference::parse_id(std::string_view text) {
    // The level follows the last dot, so the uid keeps its own dots:
    // "0003_0012.20240131T120000.HA.L1A" splits into the uid and "L1A".
    const std::size_t dot = text.rfind('.');
    if (dot == std::string_view::npos)
        throw selkora::ValueError("Invalid id: " + std::string(text));
    return {parse_profile_uid(text.substr(0, dot)), std::string(text.substr(dot + 1))};
}

std::string Reference::source_to_mode(std::string_view source) {
    if (source == "rudics")
        return "NRT";
    if (source == "internal_memory")
        return "DM";
    throw selkora::ValueError("Unknown mode " + std::string(source) + ".");
}

} // namespace corvex
