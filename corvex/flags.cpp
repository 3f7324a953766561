/*
 * Keeps tables that tie each flag bit to its name or meaning and, for profile flags, to the
 * verdict categories it counts toward; masks, meaning strings and valid ranges are derived from
 * these tables rather than written out. ProfileFlags keeps names in a sorted set and turns them
 * into bits only in to_int. Its verdicts OR the categories of the set flags and report bad before
 * questionable. The two integrity classes store one 32-bit word and read its active meanings
 * through parallel bit and meaning arrays.
 */
#include "corvex/flags.h"

#include "common/ascii_case.h"
#include "common/errors.h"

#include <array>
#include <cctype>

namespace corvex {
namespace {

// Categories of the profile flags.
enum Category : unsigned {
    // Each category is its own bit, so one flag can count toward several verdicts at once, as the
    // OBS_BAD | SVC_BAD entries do; 0 means the flag affects no verdict.
    SYS_BAD = 1,
    SYS_QUESTIONABLE = 2,
    OBS_BAD = 4,
    OBS_QUESTIONABLE = 8,
    SVC_BAD = 16,
};

struct ProfileFlagInfo {
    // The flag's position in the profile word, not its index in the table.
    int bit;
    const char* name;
    unsigned categories;
};

// Listed in bit order; bit 19 has no entry, so to_int never sets it and set_from_int skips it, and
// names() and flag_masks() follow this same order.
constexpr std::array<ProfileFlagInfo, 26> PROFILE_FLAGS = {{
    {1, "MISSING_CAL", SYS_BAD},
    {2, "NO_GPS_FIX", SYS_BAD},
    {3, "NO_TS", SYS_BAD},
    {4, "SURF_DETECT_FAILED", SYS_BAD},
    {5, "KL_FIT_FAILED", SYS_QUESTIONABLE},
    {6, "HYPERES_FAILED", SYS_BAD},
    {7, "FAILED_ORGANELLI_QC_TEST", OBS_BAD | SVC_BAD},
    {8, "FAILED_WEI_QA_TEST", OBS_QUESTIONABLE | SVC_BAD},
    {9, "FAILED_QWIP_TEST", OBS_BAD | SVC_BAD},
    {10, "INVALID_TIMESTAMPS", SYS_BAD},
    {11, "HIGH_CHL", SVC_BAD},
    {12, "HIGH_AOT865", SVC_BAD},
    {13, "HIGH_SOLAR_ZENITH", SVC_BAD},
    {14, "LOW_LW", 0},
    {15, "LOW_ES", 0},
    {16, "CLOUDY_PROFILE", OBS_BAD | SVC_BAD},
    {17, "LOW_QWIP_SCORE", OBS_QUESTIONABLE | SVC_BAD},
    {18, "LOW_WEI_QA_SCORE", OBS_QUESTIONABLE | SVC_BAD},
    {20, "NIGHTTIME", OBS_BAD},
    {21, "ONE_SIDE_SHADED", 0},
    {22, "NO_AER_MET", 0},
    {23, "SUSPECT_ANC_TIME", SYS_QUESTIONABLE},
    {24, "SUSPECT_SURF_TIME", SYS_BAD},
    {25, "FEW_PROFILE_OBS", SYS_QUESTIONABLE},
    {26, "FEW_SURF_OBS", SYS_QUESTIONABLE},
    {27, "FEW_SURF_ES_OBS", SYS_QUESTIONABLE},
}};

// A name's index is its bit: PRES is bit 0 and ORGANELLI16_BAD is bit 6, matching SampleFlag::Bit.
constexpr std::array<const char*, 7> SAMPLE_FLAG_NAMES = {
    "PRES",           "TILT", "SHADE", "LU_SATURATED", "STATS", "ORGANELLI16_QUESTIONABLE",
    "ORGANELLI16_BAD"};

// Parallel to VELMAR_MEANINGS, index for index: bits 0 to 8 come from the message word and 16 to
// 20 from the log word shifted up by the constructor, which is why the first three meanings appear
// twice.
constexpr std::array<int, 14> VELMAR_BITS = {0, 1, 2, 3, 4, 5, 6, 7, 8, 16, 17, 18, 19, 20};
constexpr std::array<const char*, 14> VELMAR_MEANINGS = {
    "incomplete_file",         "platform_id_not_matching", "profile_id_not_matching",
    "no_profile_observations", "no_park_observations",     "GPS_fix_failed",
    "no_time_for_gps_fix",     "no_mission_configuration", "no_engineering_data",
    "incomplete_file",         "platform_id_not_matching", "profile_id_not_matching",
    "no_past_profile",         "no_current_profile"};

// Parallel to CORVEX_MEANINGS, index for index, with a gap between bit 7 and bit 16.
constexpr std::array<int, 14> CORVEX_BITS = {0, 1, 2, 3, 4, 5, 6, 7, 16, 17, 18, 19, 20, 21};
constexpr std::array<const char*, 14> CORVEX_MEANINGS = {"missing frames",
                                                         "no Lu data from one head",
                                                         "no Lu data",
                                                         "no Es/Ed data",
                                                         "datetime out of order",
                                                         "missing integrity key",
                                                         "failed CRC check",
                                                         "clock not set",
                                                         "no samples below 50 dBar",
                                                         "last 10 samples are below surface",
                                                         "too few Lu frames on one side",
                                                         "too few Lu frames on both sides",
                                                         "too few Es/Ed frames",
                                                         "too many Es/Ed frames"};

// Linear scan of the 26 entries; null for a name outside the table, which verdict skips and to_int
// rejects.
const ProfileFlagInfo* find_profile_flag(std::string_view name) {
    for (const auto& info : PROFILE_FLAGS)
        if (name == info.name)
            return &info;
    return nullptr;
}

// A meaning as CF accepts it in flag_meanings: blanks and any character outside letters,
// digits and "_.+-@" as "_".
std::string cf_meaning(std::string_view text) {
    // Case is kept, so "no samples below 50 dBar" becomes "no_samples_below_50_dBar"; callers
    // lower it first where needed.
    std::string out(text);
    for (char& c : out) {
        // The cast keeps bytes above 127 from reaching isalnum as negative values.
        const auto byte = static_cast<unsigned char>(c);
        if (!std::isalnum(byte) && c != '_' && c != '.' && c != '+' && c != '-' && c != '@')
            c = '_';
    }
    return out;
}

template <std::size_t N> std::vector<std::uint32_t> masks_of(const std::array<int, N>& bits) {
    std::vector<std::uint32_t> masks;
    for (const int bit : bits)
        masks.push_back(std::uint32_t{1} << bit);
    return masks;
}

// Adding equals OR-ing here because every mask has a distinct single bit.
std::uint32_t sum(const std::vector<std::uint32_t>& masks) {
    std::uint32_t total = 0;
    for (const auto mask : masks)
        total += mask;
    return total;
}

template <std::size_t N>
std::vector<std::string> active(std::uint32_t value, const std::array<int, N>& bits,
                                const std::array<const char*, N>& meanings) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < N; ++i)
        if (value & (std::uint32_t{1} << bits[i]))
            out.emplace_back(meanings[i]);
    return out;
}

// Unknown names add nothing. Example: {KL_FIT_FAILED, NIGHTTIME} gives SYS_QUESTIONABLE | OBS_BAD,
// so sys_health is "QUESTIONABLE" and obs_quality is "BAD".
std::string verdict(const std::set<std::string>& names, unsigned bad, unsigned questionable) {
    unsigned found = 0;
    for (const auto& name : names)
        if (const ProfileFlagInfo* info = find_profile_flag(name))
            found |= info->categories;
    if (found & bad)
        return "BAD";
    if (found & questionable)
        return "QUESTIONABLE";
    return "GOOD";
}

} // namespace

std::vector<std::int8_t> SampleFlag::flag_masks() {
    std::vector<std::int8_t> masks;
    // The seven names give masks 1 to 64, all within int8 range.
    for (std::size_t bit = 0; bit < SAMPLE_FLAG_NAMES.size(); ++bit)
        masks.push_back(static_cast<std::int8_t>(1 << bit));
    return masks;
}

std::string SampleFlag::flag_meanings() {
    std::string text;
    for (const char* name : SAMPLE_FLAG_NAMES)
        text += (text.empty() ? "" : " ") + selkora::ascii_lower(name);
    return text;
}

std::pair<std::int8_t, std::int8_t> SampleFlag::valid_range() {
    // (1 << 7) - 1 = 127, the largest int8 value, so the names fill the type exactly.
    return {0, static_cast<std::int8_t>((1 << SAMPLE_FLAG_NAMES.size()) - 1)};
}

std::vector<std::string> SampleFlag::active_flags_str(std::int64_t word) {
    std::vector<std::string> out;
    // Only bits 0 to 6 are tested; higher bits of word are ignored.
    for (std::size_t bit = 0; bit < SAMPLE_FLAG_NAMES.size(); ++bit)
        if (word & (std::int64_t{1} << bit))
            out.push_back(selkora::ascii_lower(SAMPLE_FLAG_NAMES[bit]));
    return out;
}

ProfileFlags::ProfileFlags(std::initializer_list<std::string> names) : names_(names) {}

void ProfileFlags::add(const std::string& name) {
    // Any name is accepted, known or not; a duplicate leaves the set unchanged.
    names_.insert(name);
}

void ProfileFlags::remove(const std::string& name) {
    if (names_.erase(name) == 0)
        throw selkora::ValueError("Profile flag " + name + " not set.");
}

bool ProfileFlags::any(std::initializer_list<std::string_view> names) const {
    for (const auto name : names)
        if (contains(name))
            return true;
    return false;
}

bool ProfileFlags::contains(std::string_view name) const {
    // Builds a std::string because the set's default comparator only compares its own key type.
    return names_.find(std::string(name)) != names_.end();
}

std::string ProfileFlags::to_string() const {
    // Example: NO_GPS_FIX and NIGHTTIME give 4 + 1048576, so characters 29 and 11 are '1' and the
    // rest '0'; an unknown name throws as in to_int.
    const std::uint32_t word = to_int();
    std::string text(32, '0');
    for (int bit = 0; bit < 32; ++bit)
        if (word & (std::uint32_t{1} << bit))
            text[31 - bit] = '1';
    return text;
}

bool ProfileFlags::check_missing(const WarningHandler& warn) const {
    std::string missing;
    // Iterates the sorted set, so unknown names are listed alphabetically, separated by ", ".
    for (const auto& name : names_)
        if (!is_known(name))
            missing += (missing.empty() ? "" : ", ") + name;
    if (missing.empty())
        return true;
    warn("Missing flag(s): " + missing);
    return false;
}

std::string ProfileFlags::sys_health() const {
    return verdict(names_, SYS_BAD, SYS_QUESTIONABLE);
}

std::string ProfileFlags::obs_quality() const {
    return verdict(names_, OBS_BAD, OBS_QUESTIONABLE);
}

std::string ProfileFlags::svc_quality(const WarningHandler& warn) const {
    warn("svc_quality is deprecated. Use obs_quality instead.");
    // Passing 0 as questionable means this verdict never returns "QUESTIONABLE".
    return verdict(names_, SVC_BAD, 0);
}

std::uint32_t ProfileFlags::to_int() const {
    std::uint32_t word = 0;
    for (const auto& name : names_) {
        // Stops and throws at the first unknown name in sorted order, whereas check_missing lists
        // them all.
        const ProfileFlagInfo* info = find_profile_flag(name);
        if (!info)
            throw selkora::ValueError("Unknown profile flag " + name + ".");
        word |= std::uint32_t{1} << info->bit;
    }
    return word;
}

void ProfileFlags::set_from_int(std::uint32_t word) {
    // Bits with no table entry, such as 0, 19 or 28 and up, add nothing.
    for (const auto& info : PROFILE_FLAGS)
        if (word & (std::uint32_t{1} << info.bit))
            names_.insert(info.name);
}

bool ProfileFlags::is_known(std::string_view name) {
    return find_profile_flag(name) != nullptr;
}

std::vector<std::string> ProfileFlags::names() {
    std::vector<std::string> out;
    for (const auto& info : PROFILE_FLAGS)
        out.emplace_back(info.name);
    return out;
}

std::vector<std::uint32_t> ProfileFlags::flag_masks() {
    std::vector<std::uint32_t> masks;
    for (const auto& info : PROFILE_FLAGS)
        masks.push_back(std::uint32_t{1} << info.bit);
    return masks;
}

std::string ProfileFlags::flag_meanings() {
    std::string text;
    // No cf_meaning pass: the table names hold only letters, digits and underscores, which stay
    // CF-safe once lowered.
    for (const auto& info : PROFILE_FLAGS)
        text += selkora::ascii_lower(info.name) + " ";
    return text;
}

std::pair<std::uint32_t, std::uint32_t> ProfileFlags::valid_range() {
    // Bits 1 to 18 and 20 to 27 sum to 524286 + 267386880 = 267911166.
    return {0, sum(flag_masks())};
}

VelmarIntegrity::VelmarIntegrity(std::int64_t message_word, std::int64_t log_word) {
    // Both words are checked before either is used, so a bad log word throws even when the message
    // word is valid.
    for (const std::int64_t word : {message_word, log_word})
        if (word < 0 || word > 0xFFFF)
            throw selkora::ValueError("Velmar integrity word out of range: " +
                                      std::to_string(word));
    // Example: message word 3 and log word 1 give 3 | 65536 = 65539, whose active meanings are
    // incomplete_file, platform_id_not_matching and incomplete_file again.
    value_ =
        static_cast<std::uint32_t>(message_word) | (static_cast<std::uint32_t>(log_word) << 16);
}

VelmarIntegrity VelmarIntegrity::from_value(std::uint32_t value) {
    // Splits the value back into its halves, each at most 65535, so from_value(v).value() == v for
    // any 32-bit v.
    return VelmarIntegrity(value & 0xFFFF, value >> 16);
}

std::vector<std::string> VelmarIntegrity::active_flags_str() const {
    return active(value_, VELMAR_BITS, VELMAR_MEANINGS);
}

std::vector<std::uint32_t> VelmarIntegrity::flag_masks() {
    return masks_of(VELMAR_BITS);
}

std::string VelmarIntegrity::flag_meanings() {
    std::string text;
    for (const char* meaning : VELMAR_MEANINGS)
        text += (text.empty() ? "" : " ") + cf_meaning(meaning);
    return text;
}

std::vector<std::string> VelmarIntegrity::flag_meanings_list() {
    return {VELMAR_MEANINGS.begin(), VELMAR_MEANINGS.end()};
}

std::pair<std::uint32_t, std::uint32_t> VelmarIntegrity::valid_range() {
    // Bits 0 to 8 and 16 to 20 give 511 + 2031616 = 2032127.
    return {0, sum(flag_masks())};
}

CorvexIntegrity::CorvexIntegrity(std::int64_t value) {
    // The int64 parameter lets negative and over-wide inputs reach this check instead of wrapping
    // on conversion.
    if (value < 0 || value > 0xFFFFFFFFLL)
        throw selkora::ValueError("Corvex integrity value out of range: " + std::to_string(value));
    value_ = static_cast<std::uint32_t>(value);
}

CorvexIntegrity::CorvexIntegrity(const FrameTables& tables, bool profile_shape_integrity)
    : value_(compute(tables, profile_shape_integrity)) {}

std::vector<std::string> CorvexIntegrity::active_flags_str() const {
    return active(value_, CORVEX_BITS, CORVEX_MEANINGS);
}

std::vector<std::uint32_t> CorvexIntegrity::flag_masks() {
    return masks_of(CORVEX_BITS);
}

std::string CorvexIntegrity::flag_meanings() {
    std::string text;
    for (const char* meaning : CORVEX_MEANINGS)
        text += (text.empty() ? "" : " ") + cf_meaning(selkora::ascii_lower(meaning));
    return text;
}

std::vector<std::string> CorvexIntegrity::flag_meanings_list() {
    return {CORVEX_MEANINGS.begin(), CORVEX_MEANINGS.end()};
}

std::pair<std::uint32_t, std::uint32_t> CorvexIntegrity::valid_range() {
    // Bits 0 to 7 and 16 to 21 give 255 + 4128768 = 4129023.
    return {0, sum(flag_masks())};
}

} // namespace corvex
