/*
 * Reads a driver log, where each packet of frame_length bytes is followed by an 8-byte timestamp,
 * and tells such a log apart from a plain capture. find_logged_packet accepts a packet at a
 * registration when the eight bytes after it decode to a value from 1e8 to 1e10 and hold no
 * registration, and it reports how much of the buffer is used up. detect_file_format reads a
 * file's first 64 KiB, and detect_bin_format compares how many packets each search finds there.
 * ConvertLogToCSV passes each packet and its timestamp through write_packet_row into a writer that
 * keeps the logged times.
 */
#include "codecs/acs/driver_log.h"
#include "codecs/acs/errors.h"

#include <bit>
#include <cmath>
#include <fstream>

namespace acs {
namespace {

constexpr std::string_view REGISTRATION(ACS::REGISTRATION_BYTES.data(),
                                        ACS::REGISTRATION_BYTES.size());
constexpr std::size_t TIMESTAMP_LENGTH = 8;
constexpr double EARLIEST = 1e8, LATEST = 1e10;

// The first byte is the most significant, and the 64 bits are reinterpreted as an IEEE double.
// Bytes 41 D0 00 00 00 00 00 00 read as 2^30, about 1.07e9.
double read_timestamp(std::string_view bytes) {
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < TIMESTAMP_LENGTH; ++i)
        bits = bits << 8 | static_cast<std::uint8_t>(bytes[i]);
    return std::bit_cast<double>(bits);
}

// Where the search in a buffer without a complete candidate may start next time.
std::size_t keep_from(std::string_view buffer, std::size_t from) {
    const std::size_t i = buffer.find(REGISTRATION, from);
    if (i != std::string_view::npos)
        return i;
    // With no registration left, the last three bytes are kept, since they may be the start of one
    // split across blocks.
    return buffer.size() > 3 ? buffer.size() - 3 : 0;
}

} // namespace

LogSearch find_logged_packet(const ACS& acs, std::string_view buffer) {
    std::size_t from = 0;
    // Before a device file is read, frame_length is 0 and nothing is searched.
    while (acs.frame_length > 0) {
        std::size_t i = buffer.find(REGISTRATION, from);
        if (i == std::string_view::npos)
            break;
        // In a run such as FF 00 FF 00 FF 00, the packet is taken to start at the last
        // registration, two bytes on for each overlap.
        while (buffer.compare(i + 2, REGISTRATION.size(), REGISTRATION) == 0)
            i += 2;
        const std::size_t end = i + acs.frame_length;
        // With too few bytes for both packet and stamp, consumed stops at the candidate, so the
        // caller keeps it and retries with more data.
        if (buffer.size() < end + TIMESTAMP_LENGTH)
            return {std::nullopt, i};
        const std::string_view stamp = buffer.substr(end, TIMESTAMP_LENGTH);
        const double timestamp = read_timestamp(stamp);
        const bool plausible = timestamp >= EARLIEST && timestamp <= LATEST;
        // A packet cut short shows as the next registration inside its would-be stamp. Only a
        // registration wholly inside the stamp counts: a stamp ending in 0xFF, followed by the
        // pad byte and the next registration, also reads "FF 00 FF 00" across its end.
        const bool registration_inside =
            buffer.substr(end, TIMESTAMP_LENGTH).find(REGISTRATION) != std::string_view::npos;
        if (plausible && !registration_inside)
            return {LoggedPacket{buffer.substr(i, acs.frame_length), timestamp},
                    end + TIMESTAMP_LENGTH};
        // A rejected candidate is skipped by the registration's length, and the search goes on.
        from = i + REGISTRATION.size();
    }
    return {std::nullopt, keep_from(buffer, from)};
}

BinFormat detect_bin_format(const ACS& acs, std::string_view head) {
    std::size_t captured = 0, logged = 0;
    for (std::string_view rest = head;;) {
        const FrameSearch found = acs.find_frame(rest);
        if (found.frame.empty())
            break;
        // Captured packets count only when their checksum holds, and a tie goes to capture.
        captured += *found.valid ? 1 : 0;
        rest = found.rest;
    }
    for (std::string_view rest = head;;) {
        const LogSearch found = find_logged_packet(acs, rest);
        if (!found.packet)
            break;
        ++logged;
        rest.remove_prefix(found.consumed);
    }
    return logged > captured ? BinFormat::driver_log : BinFormat::capture;
}

BinFormat detect_file_format(const ACS& acs, const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw ACSError("Unable to open " + file.string());
    std::string head(64 * 1024, '\0');
    in.read(head.data(), static_cast<std::streamsize>(head.size()));
    head.resize(static_cast<std::size_t>(in.gcount()));
    return detect_bin_format(acs, std::string_view(head));
}

ConvertLogToCSV::ConvertLogToCSV(const std::filesystem::path& device_file,
                                 const std::filesystem::path& log_file,
                                 std::optional<std::filesystem::path> csv_file,
                                 bool write_auxiliaries) {
    const ACS acs(device_file);
    CSVWriter writer(acs.lambda_c, acs.lambda_a, write_auxiliaries, true);
    std::ifstream in(log_file, std::ios::binary);
    if (!in)
        throw ACSError("Unable to open " + log_file.string());
    writer.open(csv_file.value_or(log_file.string() + ".dat"));
    std::string buffer;
    std::string block(64 * 1024, '\0');
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        buffer.append(block.data(), static_cast<std::size_t>(in.gcount()));
        std::size_t start = 0;
        while (true) {
            const LogSearch found = find_logged_packet(acs, std::string_view(buffer).substr(start));
            start += found.consumed;
            if (!found.packet)
                break;
            const bool good = write_packet_row(acs, writer, found.packet->frame, write_auxiliaries,
                                               found.packet->timestamp);
            ++(good ? counter_good : counter_bad);
        }
        buffer.erase(0, start);
    }
    if (in.bad())
        throw ACSError("Unable to read " + log_file.string());
    writer.close();
}

} // namespace acs
