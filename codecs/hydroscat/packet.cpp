/*
 * Turns one HydroScat text line into a DataPacket or HousekeepingPacket, and then into a named
 * record. unpack trims the line end and picks the layout from the character after "*". The extract
 * functions then read fixed-offset hexadecimal fields through field, which throws ValueError as
 * soon as a field runs past the line end. Only after every field is read does check compare the
 * parsed checksum field with the checksum of the whole line, so a short or malformed line reports
 * ValueError rather than ChecksumError. to_record flattens either packet kind into a selkora::Map,
 * and extract_from_raw_line chains the two steps.
 */
#include "codecs/hydroscat/packet.h"

#include "codecs/hydroscat/blanks.h"
#include "codecs/hydroscat/errors.h"

#include <string>

namespace hydroscat {
namespace {

using selkora::ValueError;

// An empty field would otherwise read as zero, so it is rejected like a bad digit.
std::uint32_t hex_value(std::string_view hex) {
    if (hex.empty())
        throw ValueError("invalid literal for int() with base 16: ''");
    std::uint32_t value = 0;
    for (const char c : hex) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            throw ValueError("invalid literal for int() with base 16: '" + std::string(hex) + "'");
        // Each digit moves the total one hexadecimal place left: "1F" gives 1*16 + 15 = 31.
        // Callers pass at most eight digits, which fill the 32 bits exactly.
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    return value;
}

// Each width keeps its low bits, as the instrument writes exactly that many digits.
std::int32_t as_signed(std::uint32_t value, int bits) {
    // The modulus is taken in 64 bits so a 32-bit width still fits. For "FFFE" at 16 bits, the
    // modulus is 65536 and low is 65534, which is at least 32768, giving -2; "7FFF" stays 32767.
    const std::int64_t modulus = std::int64_t{1} << bits;
    const std::int64_t low = value & (modulus - 1);
    return static_cast<std::int32_t>(low >= modulus / 2 ? low - modulus : low);
}

// A field of `width` characters at `offset`; a line that ends inside it fails.
std::string_view field(std::string_view line, std::size_t offset, std::size_t width) {
    // A line of 58 characters asked for 4 characters at offset 56 fails, naming characters 56 to
    // 59.
    if (offset + width > line.size())
        throw ValueError("Packet cut short: a field needs characters " + std::to_string(offset) +
                         " to " + std::to_string(offset + width - 1) + " of a line of " +
                         std::to_string(line.size()));
    return line.substr(offset, width);
}

void check(std::string_view line, std::int32_t field_value) {
    // The length test keeps a line too short to have a body from passing; the 8-bit sum is
    // compared with the field read as 0 to 255.
    if (line.size() < 3 || checksum(line) != field_value)
        throw ChecksumError();
}

} // namespace

std::int32_t signed8(std::string_view hex) {
    return as_signed(hex_value(hex), 8);
}
std::int32_t unsigned8(std::string_view hex) {
    return hex_value(hex) & 0xFF;
}
std::int32_t signed16(std::string_view hex) {
    return as_signed(hex_value(hex), 16);
}
std::int32_t unsigned16(std::string_view hex) {
    return hex_value(hex) & 0xFFFF;
}
std::int32_t signed32(std::string_view hex) {
    return as_signed(hex_value(hex), 32);
}
std::uint32_t unsigned32(std::string_view hex) {
    return hex_value(hex);
}

std::uint8_t checksum(std::string_view packet) {
    unsigned sum = 0;
    // Starts after "*" and stops before the last two characters, the checksum digits themselves;
    // the total is cut to its low 8 bits on return.
    for (std::size_t i = 1; i + 2 < packet.size(); ++i)
        sum += static_cast<unsigned char>(packet[i]);
    return static_cast<std::uint8_t>(sum);
}

std::uint32_t extract_time(std::string_view line) {
    return unsigned32(field(line, 2, 8));
}

DataPacket extract_from_data_packet(std::string_view line) {
    DataPacket packet;
    // A one-character line gets the default kind, and extract_time then fails on it.
    packet.kind = line.size() > 1 ? line[1] : 'D';
    packet.time = extract_time(line);
    std::size_t offset = 10;
    // A T packet puts two hundredths digits after the time, so every later field sits two
    // characters further on. The D checksum is at characters 58-59 (60 in all), the T checksum at
    // 60-61 (62).
    if (packet.kind == 'T') {
        // Hundredths "32" read as 50 add 0.50 seconds.
        packet.time += unsigned8(field(line, offset, 2)) / 100.0;
        offset += 2;
    }
    for (auto& snorm : packet.snorm) {
        snorm = signed16(field(line, offset, 4));
        offset += 4;
    }
    for (auto& gain_status : packet.gain_status)
        gain_status = static_cast<std::int32_t>(hex_value(field(line, offset++, 1)));
    packet.raw_depth = signed16(field(line, offset, 4));
    packet.temp_raw = unsigned8(field(line, offset + 4, 2));
    packet.error = unsigned8(field(line, offset + 6, 2));
    packet.checksum = unsigned8(field(line, offset + 8, 2));
    return packet;
}

HousekeepingPacket extract_from_H_packet(std::string_view line) {
    HousekeepingPacket packet;
    packet.time = extract_time(line);
    for (std::size_t k = 0; k < SLOTS; ++k) {
        // Each slot takes 14 characters. Slot 8 spans 108 to 121, so the voltages start at 122 and
        // the checksum sits at 132-133, 134 characters in all.
        const std::size_t offset = 10 + 14 * k;
        packet.sig_off[k] = signed16(field(line, offset, 4));
        packet.ref[k] = signed16(field(line, offset + 4, 4));
        packet.ref_off[k] = signed16(field(line, offset + 8, 4));
        packet.back[k] = signed8(field(line, offset + 12, 2));
    }
    packet.vsup_a = unsigned8(field(line, 122, 2));
    packet.vsup_b = unsigned8(field(line, 124, 2));
    packet.vback = unsigned8(field(line, 126, 2));
    packet.vaux = signed16(field(line, 128, 4));
    packet.checksum = unsigned8(field(line, 132, 2));
    return packet;
}

std::optional<Packet> unpack(std::string_view raw_line) {
    const std::string_view line = trim_end(raw_line);
    // Anything else, such as a prompt or a blank line, yields no value rather than an error, as
    // does a "*" line with another kind letter.
    if (line.size() <= 2 || line[0] != '*')
        return std::nullopt;
    if (line[1] == 'D' || line[1] == 'T') {
        DataPacket packet = extract_from_data_packet(line);
        check(line, packet.checksum);
        return packet;
    }
    if (line[1] == 'H') {
        HousekeepingPacket packet = extract_from_H_packet(line);
        check(line, packet.checksum);
        return packet;
    }
    return std::nullopt;
}

selkora::Map to_record(const Packet& packet) {
    using std::to_string;
    selkora::Map record;
    const auto put = [&](std::string name, std::int64_t value) { record[name] = value; };
    if (const auto* data = std::get_if<DataPacket>(&packet)) {
        // Only a T packet keeps its fractional seconds as a double; D and H times are cut to whole
        // seconds and stored as integers.
        if (data->kind == 'T')
            record["Time"] = data->time;
        else
            put("Time", static_cast<std::int64_t>(data->time));
        // Record names count slots from 1, so slot index 0 becomes Snorm1.
        for (std::size_t k = 0; k < SLOTS; ++k)
            put("Snorm" + to_string(k + 1), data->snorm[k]);
        for (std::size_t k = 0; k < SLOTS; ++k)
            put("GainStatus" + to_string(k + 1), data->gain_status[k]);
        put("RawDepth", data->raw_depth);
        put("TempRaw", data->temp_raw);
        put("Error", data->error);
        put("Checksum", data->checksum);
        return record;
    }
    const auto& h = std::get<HousekeepingPacket>(packet);
    put("Time", static_cast<std::int64_t>(h.time));
    for (std::size_t k = 0; k < SLOTS; ++k) {
        const std::string n = to_string(k + 1);
        put("SigOff" + n, h.sig_off[k]);
        put("Ref" + n, h.ref[k]);
        put("RefOff" + n, h.ref_off[k]);
        put("Back" + n, h.back[k]);
    }
    put("VsupA", h.vsup_a);
    put("VsupB", h.vsup_b);
    put("Vback", h.vback);
    put("VAux", h.vaux);
    put("Checksum", h.checksum);
    return record;
}

// The channel count is accepted and ignored.
std::optional<selkora::Map> extract_from_raw_line(std::string_view line, std::size_t) {
    const std::optional<Packet> packet = unpack(line);
    if (!packet)
        return std::nullopt;
    return to_record(*packet);
}

} // namespace hydroscat
