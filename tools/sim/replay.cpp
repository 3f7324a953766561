/*
 * Replays a raw log line by line. A line is a record when its first 23 characters parse as a UTC
 * time and are followed by a comma; other lines, such as the header, are skipped. Each record's
 * text after the comma is sent with the terminator appended, at its time offset from the first
 * record divided by speed.
 */
#include "replay.h"

#include "pacing.h"

#include "common/utc_time.h"

#include <fstream>
#include <optional>
#include <stdexcept>

namespace selkora::sim {
namespace {

constexpr std::size_t TIME_FIELD_LENGTH = 23; // "yyyy/mm/dd HH:MM:SS.fff"

// The record time in seconds since 1970, or nullopt for a line that is not a record.
std::optional<double> record_time(const std::string& line) {
    // The line must be longer than the time field and have a comma right after it; a record with
    // an empty payload (24 characters) still passes.
    if (line.size() <= TIME_FIELD_LENGTH || line[TIME_FIELD_LENGTH] != ',')
        return std::nullopt;
    return parse_utc_millis(std::string_view(line).substr(0, TIME_FIELD_LENGTH));
}

} // namespace

std::uint64_t replay_raw_log(const std::string& file, Output& output, double speed,
                             const std::string& terminator, const std::atomic<bool>& stop) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file);
    std::optional<double> first_record;
    const Pacer pacer;
    std::uint64_t sent = 0;
    std::string line;
    while (!stop && std::getline(in, line)) {
        const auto t = record_time(line);
        if (!t)
            continue; // the two header lines
        if (!first_record)
            first_record = *t;
        // Offsets are relative to the first record. Records 2.0 s apart replayed at speed 4 go out
        // 0.5 s apart. A false return from sleep_until ends the replay without sending that
        // record.
        if (!pacer.sleep_until((*t - *first_record) / speed, stop))
            break;
        output.send(line.substr(TIME_FIELD_LENGTH + 1) + terminator);
        ++sent;
    }
    return sent;
}

} // namespace selkora::sim
