#pragma once
// The raw text log: each packet as received, read as UTF-8, after its arrival time.
#include "instruments/log_file.h"

namespace selkora {

class LogText : public LogFile {
public:
    explicit LogText(Map& cfg, NewFileSignal signal_new_file = {});

    // One record of the packet bytes (without terminator); invalid UTF-8 becomes U+FFFD.
    void write(std::string_view data, double timestamp);

    // Text written before every packet (empty by default).
    std::string registration;

    void write_packet(std::string_view packet, double timestamp) override {
        write(packet, timestamp);
    }

protected:
    LogText(Map& cfg, NewFileSignal signal_new_file, std::string component, std::string file_ext);
    void write_header() override;
};

} // namespace selkora
