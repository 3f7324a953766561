#pragma once

#include "wavelength_reg.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace brosnel {

constexpr int DARK_CAPACITY = 32;
constexpr int LIGHT_CAPACITY = 256;
// A binary frame: a 10-character header, auxiliary fields, 2048 big-endian counts and a checksum.
constexpr std::size_t FRAME_LENGTH = 4169;
constexpr std::size_t INTTIME_OFFSET = 26;
constexpr std::size_t DARK_AVE_OFFSET = 28;
constexpr std::size_t TEMP_SPEC_OFFSET = 34;
constexpr std::size_t COUNTS_OFFSET = 72;

// The accepted frames of one run, every value kept exactly as found (big-endian). Fixed
// capacities, so no allocation happens per frame; about 1.2 MB, so always held on the heap. Only
// the first dark_count and light_count entries are ever read, so the stores are left unfilled
// until frames arrive, which spares touching all of their memory at start.
struct FrameStores {
    std::array<std::array<uint16_t, CHANNEL_COUNT>, DARK_CAPACITY> dark_spectra;
    std::array<uint16_t, DARK_CAPACITY> dark_inttime;
    std::array<uint16_t, DARK_CAPACITY> dark_average;
    int32_t dark_count = 0;
    std::array<std::array<uint16_t, CHANNEL_COUNT>, LIGHT_CAPACITY> light_spectra;
    std::array<uint16_t, LIGHT_CAPACITY> light_inttime;
    std::array<uint16_t, LIGHT_CAPACITY> light_temperature;
    int32_t light_count = 0;
};

// The value of a 16-bit field stored as found in a frame.
uint16_t from_big_endian(uint16_t stored);

// Scans the dark recording for the head's dark frames and the light recording for its light
// frames, printing the progress lines. Returns false when a recording could not be opened.
bool scan_recordings(const std::string& dark_path, const std::string& light_path, int32_t serial,
                     FrameStores& stores);

} // namespace brosnel
