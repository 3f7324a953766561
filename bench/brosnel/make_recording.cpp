// Writes a calibration recording of a given size for timing Brosnel: frames of another head fill
// the file, and the measured head's 20 dark and 200 light frames are spread over all of it, so
// that neither frame store fills up early and every byte has to be scanned.
//
// Usage: brosnel_bench_recording OUTPUT_FILE SIZE_MB

#include "recording_writer.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using brosnel_test::FrameContent;

FrameContent head_frame(char type, int serial, uint16_t level) {
    FrameContent content;
    content.type = type;
    content.serial = serial;
    content.inttime = 128;
    content.dark_ave = 800;
    content.temp_spec = 2150;
    for (int k = 0; k < brosnel_test::FRAME_CHANNELS; ++k) {
        content.counts[k] = static_cast<uint16_t>(level + (k * 37) % 500);
    }
    return content;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: %s OUTPUT_FILE SIZE_MB\n", argv[0]);
        return 2;
    }
    const long long size = std::atoll(argv[2]) * 1024 * 1024;
    const long long frames = size / static_cast<long long>(brosnel_test::FRAME_BYTES);
    const long long dark_every = frames / 20 > 0 ? frames / 20 : 1;
    const long long light_every = frames / 200 > 0 ? frames / 200 : 1;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<unsigned char> bytes;
    for (long long i = 0; i < frames; ++i) {
        bytes.clear();
        FrameContent content = head_frame('L', 124, 3000);
        if (i % dark_every == dark_every / 2) {
            content = head_frame('D', 123, 800);
        } else if (i % light_every == 0) {
            content = head_frame('L', 123, 4000);
        }
        brosnel_test::append_frame(bytes, content);
        if (std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) {
            std::perror(argv[1]);
            return 1;
        }
    }
    std::fputc('\n', out);
    return std::fclose(out) == 0 ? 0 : 1;
}
