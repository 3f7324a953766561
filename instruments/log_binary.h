#pragma once
// The raw binary log: packets as received, each followed by its arrival time as an 8-byte
// big-endian IEEE 754 double. No header and no separators: reading relies on the instrument's
// own framing.
#include "instruments/log_file.h"

#include <array>

namespace selkora {

class LogBinary : public LogFile {
public:
    explicit LogBinary(Map& cfg, NewFileSignal signal_new_file = {});

    // With a timestamp: rolls over if needed, writes the bytes and the timestamp. Without:
    // opens a file named after the current time when none is open, writes the bytes alone.
    void write(std::string_view data, std::optional<double> timestamp = std::nullopt);

    static std::array<char, 8> format_timestamp(double timestamp);

    void write_packet(std::string_view packet, double timestamp) override {
        write(packet, timestamp);
    }

protected:
    LogBinary(Map& cfg, NewFileSignal signal_new_file, std::string component,
              std::string file_ext);
};

} // namespace selkora
