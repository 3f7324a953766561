/*
 * Builds, frame by frame, the recording that fixture_recording.h describes. Dark and light frame
 * contents come from formulas of their index and must agree with the generator script. They are
 * interleaved with frames of head 124, frames of other types, text lines and loose header-like
 * bytes, so a scanner has to pick out exactly 8 dark and 22 light frames of its own head.
 */
#include "fixture_recording.h"

namespace brosnel_test {

namespace {

// Keep these counts in step with dark_counts() and light_counts() of make_fixtures.py.
FrameContent dark_frame(int j) {
    FrameContent content;
    content.type = 'D';
    // Indices 0 to 2 use 100 and indices 3 to 7 use 128, giving the 3 and 5 split.
    content.inttime = j < 3 ? 100 : 128;
    content.dark_ave = static_cast<uint16_t>(750 + 3 * j);
    content.temp_spec = 999;
    for (int k = 0; k < FRAME_CHANNELS; ++k) {
        content.counts[k] = static_cast<uint16_t>(700 + (31 * j + 7 * k) % 211);
    }
    return content;
}

FrameContent light_frame(int j) {
    FrameContent content;
    content.type = 'L';
    // Only light frames 0 and 1 use 100, and the rest use 128.
    content.inttime = j < 2 ? 100 : 128;
    content.dark_ave = 1;
    content.temp_spec = static_cast<int16_t>(-200 + 25 * j);
    for (int k = 0; k < FRAME_CHANNELS; ++k) {
        // Channels 0, 97, 194 and so on read 600, while all others fall between 2000 and 3998.
        content.counts[k] = static_cast<uint16_t>(k % 97 == 0 ? 600 : 2000 + (17 * j + 13 * k) % 1999);
    }
    return content;
}

FrameContent other_head_frame(char type) {
    FrameContent content;
    content.type = type;
    content.serial = 124;
    content.inttime = 64;
    content.counts.assign(FRAME_CHANNELS, 5);
    return content;
}

} // namespace

Recording fixture_recording() {
    Recording recording;
    recording.bytes("MRDX junk before the first frame");
    for (int j = 0; j < 8; ++j) {
        recording.frame(dark_frame(j));
        if (j == 4) {
            // Plants a full header 40 bytes into dark frame 4. Since it lies inside an accepted
            // frame, it must not start a new one.
            recording.patch_last_frame(40, "MRDXDZ0123");
        }
        // The trailing text is a partial header, one character short, so it must not match.
        recording.frame(other_head_frame('D')).bytes("MMRDXDZ012");
    }
    recording.frame(other_head_frame('C'));
    for (int j = 0; j < 22; ++j) {
        recording.frame(light_frame(j));
        recording.bytes("MRDYLZ0123,2026001,12.5,1,2,128\r\n");
        if (j % 5 == 0) {
            recording.frame(other_head_frame('L'));
        }
    }
    // Light frame 22 ends exactly at the end of the data, so it is not counted, which leaves 22
    // light frames (0 to 21).
    recording.frame(light_frame(22));
    return recording;
}

} // namespace brosnel_test
