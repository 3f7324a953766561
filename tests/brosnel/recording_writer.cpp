/*
 * Builds test recordings byte by byte. append_frame lays out one fixed-size frame. Recording
 * chains frame, bytes and patch_last_frame calls onto one growing buffer, and write saves that
 * buffer. patch_last_frame acts on the frame most recently added by frame.
 */
#include "recording_writer.h"

#include <cstdio>
#include <fstream>
#include <stdexcept>

namespace brosnel_test {

namespace {

// Writes big-endian, so 0x1234 becomes 0x12 then 0x34.
void put16(unsigned char* at, uint16_t value) {
    at[0] = static_cast<unsigned char>(value >> 8);
    at[1] = static_cast<unsigned char>(value & 0xff);
}

} // namespace

void append_frame(std::vector<unsigned char>& out, const FrameContent& content) {
    const std::size_t start = out.size();
    // The new bytes are zero-filled, so any field not set below stays 0; counts fill bytes 72 to
    // 4167, which leaves the final byte at 0.
    out.resize(start + FRAME_BYTES, 0);
    unsigned char* frame = out.data() + start;
    char header[16];
    // Type 'L' and serial 123 give MRDXLZ0123; only its ten characters are copied, without the
    // terminating NUL.
    std::snprintf(header, sizeof header, "MRDX%cZ%04d", content.type, content.serial);
    for (int i = 0; i < 10; ++i) {
        frame[i] = static_cast<unsigned char>(header[i]);
    }
    put16(frame + 26, content.inttime);
    put16(frame + 28, content.dark_ave);
    // A negative temperature keeps its two's-complement bits, so -1 is stored as 0xffff.
    put16(frame + 34, static_cast<uint16_t>(content.temp_spec));
    for (int k = 0; k < FRAME_CHANNELS; ++k) {
        put16(frame + 72 + 2 * k, content.counts[k]);
    }
}

Recording& Recording::frame(const FrameContent& content) {
    last_frame_ = data_.size();
    append_frame(data_, content);
    return *this;
}

Recording& Recording::bytes(const std::string& text) {
    data_.insert(data_.end(), text.begin(), text.end());
    return *this;
}

Recording& Recording::patch_last_frame(std::size_t offset, const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        // at() throws std::out_of_range when the text runs past the data; before any frame is
        // added, offsets count from the start of the buffer.
        data_.at(last_frame_ + offset + i) = static_cast<unsigned char>(text[i]);
    }
    return *this;
}

void Recording::write(const std::string& path) const {
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(data_.data()),
               static_cast<std::streamsize>(data_.size()));
    if (!file) {
        throw std::runtime_error("cannot write recording " + path);
    }
}

} // namespace brosnel_test
