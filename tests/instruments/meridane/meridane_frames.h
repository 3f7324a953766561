#pragma once
// Frames of the fixture definitions (hpl.cal, hed.cal, ylz.tdf) and generated text definitions
// with many channels, for the driver tests.
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace meridane_frames {

inline const std::filesystem::path FIXTURES = std::filesystem::path(SELKORA_FIXTURES) / "meridane";

inline std::string big_endian(std::uint64_t value, int bytes) {
    std::string out;
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(value >> (8 * i) & 0xFF);
    return out;
}

inline char checksum(const std::string& body) {
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    return static_cast<char>((256 - sum % 256) % 256);
}

// hpl.cal: integration time, three channels, temperature (float), two-letter status, checksum,
// CR LF.
inline std::string hpl(int inttime, std::vector<int> counts, float temperature,
                       const std::string& status = "OK", bool bad_checksum = false) {
    std::string body = "MRDHPL0001" + big_endian(static_cast<std::uint64_t>(inttime), 2);
    for (const int c : counts)
        body += big_endian(static_cast<std::uint64_t>(c), 2);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &temperature, 4);
    body += big_endian(bits, 4) + status;
    return body + static_cast<char>(checksum(body) + (bad_checksum ? 1 : 0)) + "\r\n";
}

// hed.cal: pressure, tilt, mode letter, checksum, text terminator CR LF.
inline std::string hed(int pressure, int tilt, char mode, bool bad_terminator = false) {
    const std::string body = "MRDHED0001" + big_endian(static_cast<std::uint16_t>(pressure), 2) +
                             static_cast<char>(tilt) + mode;
    return body + checksum(body) + (bad_terminator ? "\n\r" : "\r\n");
}

// ylz.tdf: date, decimal hours, two channels and pressure as text.
inline std::string ylz(const std::string& fields) {
    return "MRDYLZ0123," + fields + "\r\n";
}

// A text definition of `channels` LU channels from 350 nm in steps of `step` nm, then PRES.
inline std::filesystem::path write_definition(const std::filesystem::path& folder,
                                              const std::string& header, int channels,
                                              double step = 1.0) {
    const std::filesystem::path path = folder / (header + ".tdf");
    std::ofstream out(path);
    out << "VLF_INSTRUMENT " << header << " '' 10 AS 0 NONE\n";
    for (int i = 0; i < channels; ++i) {
        char id[32];
        std::snprintf(id, sizeof id, "%.2f", 350 + i * step);
        out << "FIELD NONE ',' 1 AS 0 DELIMITER\n"
            << "LU " << id << " 'uW' V AI 1 OPTIC2\n100 0.01 1.0\n";
    }
    out << "FIELD NONE ',' 1 AS 0 DELIMITER\nPRES NONE 'dbar' V AF 1 POLYU\n0 1\n"
        << "TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n";
    return path;
}

} // namespace meridane_frames
