// The instrument's integrity word, computed from the decoded frame tables.
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/flags.h"

#include <date/date.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <optional>

namespace corvex {
namespace {

// The values are distinct powers of two and each is added at most once, so the sums in compute and
// shape_word act as a bitwise OR; the last six come only from shape_word.
enum Condition : std::uint32_t {
    MISSING_FRAMES = 1,
    ONE_LU_HEAD = 2,
    NO_LU = 4,
    NO_ES_ED = 8,
    OUT_OF_ORDER = 16,
    MISSING_KEY = 32,
    CLOCK_NOT_SET = 128,
    NO_SAMPLES_BELOW_50 = 65536,
    LAST_10_BELOW_SURFACE = 131072,
    ONE_SHORT_LU = 262144,
    TWO_SHORT_LU = 524288,
    SHORT_ES_ED = 1048576,
    LONG_ES_ED = 2097152,
};

// Row counts and pressures (dbar, after PRES_CAL_FACTOR) that shape_word tests: an Es/Ed table of
// 35 to 60 rows inclusive is neither short nor long, and a Lu table is short below 140 rows.
constexpr std::size_t MIN_LU_ROWS = 140;
constexpr std::size_t MIN_ES_ED_ROWS = 35;
constexpr std::size_t MAX_ES_ED_ROWS = 60;
constexpr double DEEP_DBAR = 50;
constexpr double SURFACE_DBAR = 12;
constexpr std::size_t SURFACE_ROWS = 10;

// A key with more than six characters and 'Z' at index 5 also counts; compute and shape_word test
// this before is_es_ed_head, so a key matching both is treated as Lu.
bool is_lu_head(std::string_view key) {
    return key == "prt" || key == "stb" || (key.size() > 6 && key[5] == 'Z');
}

bool is_es_ed_head(std::string_view key) {
    return key == "crn" || (key.size() > 6 && key.substr(3, 3) == "DI4");
}

// Flooring to whole seconds and then to days puts a negative fraction on the earlier day: -0.5 s
// gives year 1969, while 0.5 s gives 1970.
int utc_year(double seconds) {
    const auto day = date::floor<date::days>(
        date::sys_seconds(std::chrono::seconds(static_cast<std::int64_t>(std::floor(seconds)))));
    return static_cast<int>(date::year_month_day(day).year());
}

// Whole numbers in signed 64 bits (a not-a-number one is a value error).
std::vector<std::int64_t> whole_numbers(const AuxColumn& column) {
    // Integer columns pass unchanged; others round to nearest with halves away from zero (2.5
    // gives 3), and the 9e18 bound keeps llround inside int64; compute turns the ValueError into
    // MISSING_FRAMES.
    if (column.type == ColumnType::Integer)
        return column.ints;
    std::vector<std::int64_t> out;
    for (std::size_t r = 0; r < column.size(); ++r) {
        const double value = column.number(r);
        if (!std::isfinite(value) || std::abs(value) > 9e18)
            throw selkora::ValueError("Not a whole number in " + column.key);
        out.push_back(static_cast<std::int64_t>(std::llround(value)));
    }
    return out;
}

// A first-row year of 1970: the clock was never set.
bool clock_not_set(const FrameTable& table) {
    // Only row 0 is tested, and the first column found decides: DATETIME (nanoseconds when of Time
    // type), then DATEFIELD, whose value over 1000 must floor to 1970 (1970123 gives 1970), then
    // TIME_SEC, then TIMER.
    if (const AuxColumn* column = table.find("DATETIME")) {
        const double seconds =
            column->type == ColumnType::Time ? column->number(0) / 1e9 : column->number(0);
        return std::isfinite(seconds) && utc_year(seconds) == 1970;
    }
    if (const AuxColumn* column = table.find("DATEFIELD")) {
        const double value = column->number(0);
        return std::isfinite(value) && std::floor(value / 1000) == 1970;
    }
    for (const char* key : {"TIME_SEC", "TIMER"})
        if (const AuxColumn* column = table.find(key)) {
            const double seconds = column->number(0);
            return std::isfinite(seconds) && std::abs(seconds) < 1e15 && utc_year(seconds) == 1970;
        }
    return false;
}

// Row times as comparable keys; pairs with a missing member are not compared.
using TimeKey = std::pair<double, double>;

// Seconds plus microseconds as one number: 10 s with 250000 us gives 10.25; the second member
// stays 0 so keys compare on the first.
std::vector<TimeKey> seconds_keys(const FrameTable& table) {
    const AuxColumn& sec = table.at("TIME_SEC");
    const AuxColumn& usec = table.at("TIME_USEC");
    std::vector<TimeKey> keys;
    for (std::size_t r = 0; r < table.rows(); ++r)
        keys.emplace_back(sec.number(r) + usec.number(r) * 1e-6, 0.0);
    return keys;
}

std::vector<TimeKey> single_keys(const AuxColumn& column) {
    std::vector<TimeKey> keys;
    for (std::size_t r = 0; r < column.size(); ++r)
        keys.emplace_back(column.number(r), 0.0);
    return keys;
}

// Lu tables are newest first: DATETIME, else the (DATEFIELD, TIMEFIELD) pair, else TIME_SEC
// with TIME_USEC.
std::vector<TimeKey> lu_time_keys(const FrameTable& table) {
    // A DATEFIELD pair compares the date first and the time only on equal dates, as std::pair
    // ordering does.
    if (const AuxColumn* column = table.find("DATETIME"))
        return single_keys(*column);
    if (const AuxColumn* date_field = table.find("DATEFIELD")) {
        const AuxColumn& time_field = table.at("TIMEFIELD");
        std::vector<TimeKey> keys;
        for (std::size_t r = 0; r < table.rows(); ++r)
            keys.emplace_back(date_field->number(r), time_field.number(r));
        return keys;
    }
    return seconds_keys(table);
}

std::vector<TimeKey> es_ed_time_keys(const FrameTable& table) {
    if (const AuxColumn* column = table.find("DATETIME"))
        return single_keys(*column);
    if (table.find("TIME_SEC"))
        return seconds_keys(table);
    return single_keys(table.at("TIMER"));
}

bool known(const TimeKey& key) {
    return !std::isnan(key.first) && !std::isnan(key.second);
}

// True when some row's time is `later` than the previous row's, as `later` says.
template <typename Later> bool any_step(const std::vector<TimeKey>& keys, Later later) {
    // Only neighbours are compared and a step touching an unknown key is skipped: keys 3, unknown,
    // 1 make no comparison, so no step is found.
    for (std::size_t r = 1; r < keys.size(); ++r)
        if (known(keys[r - 1]) && known(keys[r]) && later(keys[r], keys[r - 1]))
            return true;
    return false;
}

// Lu rows are newest first, so SAMPLE must count down to 1 from the row count: 3 rows need 3, 2,
// 1, while 3, 1, 0 or 4, 3, 2 mean missing frames; front() relies on compute skipping empty
// tables.
bool lu_frames_missing(const FrameTable& table) {
    const auto sample = whole_numbers(table.at("SAMPLE"));
    const std::int64_t first = sample.front();
    if (first < 0 || static_cast<std::uint64_t>(first) != sample.size())
        return true;
    for (std::size_t r = 0; r < sample.size(); ++r)
        if (sample[r] != first - static_cast<std::int64_t>(r))
            return true;
    return false;
}

// Es/Ed rows are oldest first, so FRAME_COUNTER must read 0 to rows - 1: 3 rows need 0, 1, 2.
bool es_ed_frames_missing(const FrameTable& table) {
    const auto counter = whole_numbers(table.at("FRAME_COUNTER"));
    const std::int64_t last = counter.back();
    if (last < 0 || static_cast<std::uint64_t>(last) + 1 != counter.size())
        return true;
    for (std::size_t r = 0; r < counter.size(); ++r)
        if (counter[r] != static_cast<std::int64_t>(r))
            return true;
    return false;
}

// Not-a-number samples are skipped; a column holding only those gives nullopt, which shape_word
// treats as no deep sample.
std::optional<double> max_pressure(const AuxColumn& pres) {
    std::optional<double> best;
    for (std::size_t r = 0; r < pres.size(); ++r) {
        const double p = pres.number(r) * Corvex::PRES_CAL_FACTOR;
        if (!std::isnan(p) && (!best || p > *best))
            best = p;
    }
    return best;
}

// These are the newest rows of a Lu table; a not-a-number pressure fails the comparison and so
// counts as not near the surface, and a table shorter than 10 rows has every row tested.
bool head_rows_near_surface(const AuxColumn& pres) {
    const std::size_t rows = std::min(pres.size(), SURFACE_ROWS);
    for (std::size_t r = 0; r < rows; ++r)
        if (!(pres.number(r) * Corvex::PRES_CAL_FACTOR < SURFACE_DBAR))
            return false;
    return true;
}

// Both pressure flags start set and only a Lu table with PRES can clear them, so without one both
// bits stay in the word; one short Lu table adds ONE_SHORT_LU, two or more TWO_SHORT_LU instead.
std::uint32_t shape_word(const FrameTables& tables) {
    bool no_deep_samples = true;
    bool last_rows_below_surface = true;
    int short_lu = 0;
    bool short_es_ed = false;
    bool long_es_ed = false;
    for (const auto& [key, table] : tables) {
        if (table.empty())
            continue;
        if (is_lu_head(key)) {
            if (const AuxColumn* pres = table.find("PRES")) {
                const auto deepest = max_pressure(*pres);
                if (deepest && *deepest > DEEP_DBAR)
                    no_deep_samples = false;
                if (head_rows_near_surface(*pres))
                    last_rows_below_surface = false;
            }
            if (table.rows() < MIN_LU_ROWS)
                ++short_lu;
        } else if (is_es_ed_head(key)) {
            short_es_ed = short_es_ed || table.rows() < MIN_ES_ED_ROWS;
            long_es_ed = long_es_ed || table.rows() > MAX_ES_ED_ROWS;
        }
    }
    std::uint32_t word = 0;
    if (no_deep_samples)
        word += NO_SAMPLES_BELOW_50;
    if (last_rows_below_surface)
        word += LAST_10_BELOW_SURFACE;
    if (short_lu == 1)
        word += ONE_SHORT_LU;
    else if (short_lu >= 2)
        word += TWO_SHORT_LU;
    if (short_es_ed)
        word += SHORT_ES_ED;
    if (long_es_ed)
        word += LONG_ES_ED;
    return word;
}

} // namespace

// Errors are caught per table, so one bad table does not stop the rest and is still counted as a
// head: an IndexError sets MISSING_KEY, a ValueError MISSING_FRAMES. One valid prt and one valid
// crn table with a set clock give 2.
std::uint32_t CorvexIntegrity::compute(const FrameTables& tables, bool profile_shape_integrity) {
    bool missing_frames = false;
    bool out_of_order = false;
    bool missing_key = false;
    bool clock = false;
    int lu_heads = 0;
    int es_ed_heads = 0;
    for (const auto& [key, table] : tables) {
        if (table.empty())
            continue;
        const bool lu = is_lu_head(key);
        const bool es_ed = !lu && is_es_ed_head(key);
        try {
            clock = clock || clock_not_set(table);
            if (lu) {
                ++lu_heads;
                // Lu rows are newest first, so a row later than its predecessor is out of order.
                out_of_order =
                    out_of_order || any_step(lu_time_keys(table), std::greater<TimeKey>());
                missing_frames = missing_frames || lu_frames_missing(table);
            } else if (es_ed) {
                ++es_ed_heads;
                // Es/Ed order is checked only when the frame counter is complete, and there a row
                // earlier than its predecessor is out of order.
                if (es_ed_frames_missing(table))
                    missing_frames = true;
                else
                    out_of_order =
                        out_of_order || any_step(es_ed_time_keys(table), std::less<TimeKey>());
            }
        } catch (const selkora::IndexError&) {
            missing_key = true;
        } catch (const selkora::ValueError&) {
            missing_frames = true;
        }
    }
    std::uint32_t word = 0;
    if (missing_frames)
        word += MISSING_FRAMES;
    if (lu_heads == 1)
        word += ONE_LU_HEAD;
    if (lu_heads == 0)
        word += NO_LU;
    if (es_ed_heads == 0)
        word += NO_ES_ED;
    if (out_of_order)
        word += OUT_OF_ORDER;
    if (missing_key)
        word += MISSING_KEY;
    if (clock)
        word += CLOCK_NOT_SET;
    if (profile_shape_integrity)
        word += shape_word(tables);
    return word;
}

} // namespace corvex
