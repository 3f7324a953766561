#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace brosnel_test {

constexpr std::size_t FRAME_BYTES = 4169;
constexpr int FRAME_CHANNELS = 2048;

// One binary frame of a radiometer head: header "MRDX" + type + "Z" + four-digit serial,
// big-endian auxiliary fields and 2048 big-endian counts.
struct FrameContent {
    char type = 'L';
    int serial = 123;
    uint16_t inttime = 128;
    uint16_t dark_ave = 0;
    int16_t temp_spec = 0;
    std::vector<uint16_t> counts = std::vector<uint16_t>(FRAME_CHANNELS, 0);
};

// Builds a recording in memory: frames, other bytes between them, and text at given offsets.
class Recording {
public:
    Recording& frame(const FrameContent& content);
    Recording& bytes(const std::string& text);
    // Overwrites bytes at an offset inside the last frame, to plant a header in its fields.
    Recording& patch_last_frame(std::size_t offset, const std::string& text);

    const std::vector<unsigned char>& data() const { return data_; }
    void write(const std::string& path) const;

private:
    std::vector<unsigned char> data_;
    std::size_t last_frame_ = 0;
};

// Appends one frame's bytes to out.
void append_frame(std::vector<unsigned char>& out, const FrameContent& content);

} // namespace brosnel_test
