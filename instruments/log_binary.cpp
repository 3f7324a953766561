/*
 * Writes raw packets to a binary file, each followed by its timestamp as eight big-endian bytes.
 * LogFile supplies the opening, roll-over and byte writes.
 */
#include "instruments/log_binary.h"

#include "common/utc_time.h"

#include <bit>
#include <cstdint>
#include <string>

namespace selkora {

LogBinary::LogBinary(Map& cfg, NewFileSignal signal_new_file)
    : LogBinary(cfg, std::move(signal_new_file), "LogBinary", "bin") {}

LogBinary::LogBinary(Map& cfg, NewFileSignal signal_new_file, std::string component,
                     std::string file_ext)
    : LogFile(cfg, std::move(signal_new_file), std::move(component), std::move(file_ext)) {}

std::array<char, 8> LogBinary::format_timestamp(double timestamp) {
    // Example: 1.0 has the bits 0x3FF0000000000000 and is written as 3F F0 00 00 00 00 00 00, most
    // significant byte first.
    const auto bits = std::bit_cast<std::uint64_t>(timestamp);
    std::array<char, 8> bytes;
    for (int i = 0; i < 8; ++i)
        bytes[static_cast<std::size_t>(i)] = static_cast<char>(bits >> (56 - 8 * i));
    return bytes;
}

void LogBinary::write(std::string_view data, std::optional<double> timestamp) {
    // Without a timestamp no roll-over is checked: the bytes go to the open file, or to a new one
    // named after the current time.
    if (!timestamp) {
        if (!is_file_open())
            open(now_utc_seconds());
        write_bytes(data);
        return;
    }
    // Roll-over comes first, so the record lands in the file that covers its own time.
    roll_over_if_needed(*timestamp);
    const auto stamp = format_timestamp(*timestamp);
    std::string record;
    record.reserve(data.size() + stamp.size());
    record.append(data).append(stamp.data(), stamp.size());
    write_bytes(record);
}

} // namespace selkora
