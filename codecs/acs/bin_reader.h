#pragma once
// Reading a capture of the meter's byte stream: blocks of the file go through the packet search
// as they would arrive from the meter.
#include "codecs/acs/acs.h"

#include <filesystem>
#include <string>

namespace acs {

class BinReader {
public:
    static constexpr std::size_t READ_SIZE = 1024;

    BinReader() = default;
    virtual ~BinReader() = default;
    BinReader(const BinReader&) = delete;
    BinReader& operator=(const BinReader&) = delete;

    // ACSError when the file cannot be read.
    void run(const std::filesystem::path& filename, bool reset_buffer = true);
    // Hands every packet the buffer now completes to the handlers.
    void data_read(std::string_view data);

    const ACS& instrument() const { return instrument_; }

protected:
    virtual void handle_frame(std::string_view frame) = 0;
    virtual void handle_bad_frame(std::string_view /*frame*/) {}
    virtual void handle_unknown_bytes(std::string_view /*bytes*/) {}

    ACS instrument_;

private:
    std::string buffer_;
};

} // namespace acs
