/*
 * Tests scan_recordings. It searches the dark and light recordings for frames of head 123 and
 * copies at most 32 dark and 256 light frames into FrameStores. Stored fields stay big-endian, so
 * checks go through from_big_endian. Each test builds a Recording, writes it to a temporary file,
 * scans it and inspects counts, sample values and the console lines that name each file, its size,
 * the header searched for and the count found.
 */
#include "fixture_recording.h"
#include "frame_scan.h"
#include "recording_writer.h"
#include "temp_dir.h"

#include <gtest/gtest.h>
#include <memory>

namespace brosnel {
namespace {

using brosnel_test::FrameContent;
using brosnel_test::Recording;
using brosnel_test::TempDir;

// Every field encodes the frame index, so a test can tell which frame landed in which slot. For
// index 31, channel 8 reads 31 * 10 + 8 % 7 = 311.
FrameContent frame(char type, int index, uint16_t inttime = 128) {
    FrameContent content;
    content.type = type;
    content.inttime = inttime;
    content.dark_ave = static_cast<uint16_t>(index);
    content.temp_spec = static_cast<int16_t>(-index);
    for (int k = 0; k < brosnel_test::FRAME_CHANNELS; ++k) {
        content.counts[k] = static_cast<uint16_t>(index * 10 + k % 7);
    }
    return content;
}

struct Scan {
    // Held through unique_ptr, which makes Scan movable but not copyable.
    std::unique_ptr<FrameStores> stores = std::make_unique<FrameStores>();
    bool opened = false;
    std::string console;
};

// Passes head number 123 and keeps the captured standard-error text so the console lines can be
// compared.
Scan scan(const std::string& dark, const std::string& light) {
    Scan result;
    testing::internal::CaptureStderr();
    result.opened = scan_recordings(dark, light, 123, *result.stores);
    result.console = testing::internal::GetCapturedStderr();
    return result;
}

// 40 dark and 300 light frames are written, and only the first 32 and 256 are kept. Light slot 255
// is frame 255, so channel 2047 reads 2550 + 2047 % 7 = 2553, and its temperature reads -255 once
// cast back to int16_t.
TEST(BrosnelFrameScan, KeepsTheFirst32DarkAnd256LightFrames) {
    TempDir dir;
    Recording recording;
    for (int j = 0; j < 40; ++j) {
        recording.frame(frame('D', j)).bytes("x");
    }
    for (int j = 0; j < 300; ++j) {
        recording.frame(frame('L', j)).bytes("yz");
    }
    recording.write(dir.file("rec.raw"));
    const Scan result = scan(dir.file("rec.raw"), dir.file("rec.raw"));
    EXPECT_TRUE(result.opened);
    ASSERT_EQ(result.stores->dark_count, 32);
    ASSERT_EQ(result.stores->light_count, 256);
    EXPECT_EQ(from_big_endian(result.stores->dark_average[31]), 31);
    EXPECT_EQ(from_big_endian(result.stores->dark_spectra[31][8]), 311);
    EXPECT_EQ(from_big_endian(result.stores->light_spectra[255][2047]), 2550 + 2047 % 7);
    EXPECT_EQ(static_cast<int16_t>(from_big_endian(result.stores->light_temperature[255])), -255);
    const std::string size = std::to_string(recording.data().size());
    EXPECT_EQ(result.console, "File " + dir.file("rec.raw") + " size " + size +
                                  "\nSearching for MRDXDZ0123\nHave 32 dark spectra\n"
                                  "File " +
                                  dir.file("rec.raw") + " size " + size +
                                  "\nSearching for MRDXLZ0123\nHave 256 light spectra\n");
}

// A frame that ends exactly at end of file is dropped: exact.raw keeps only the first frame, and
// the extra "!" in more.raw lets both count.
TEST(BrosnelFrameScan, AFrameMustBeFollowedByAtLeastOneByte) {
    TempDir dir;
    Recording{}.frame(frame('L', 1)).frame(frame('L', 2)).write(dir.file("exact.raw"));
    Recording{}.frame(frame('L', 1)).frame(frame('L', 2)).bytes("!").write(dir.file("more.raw"));
    EXPECT_EQ(scan(dir.file("exact.raw"), dir.file("exact.raw")).stores->light_count, 1);
    EXPECT_EQ(scan(dir.file("more.raw"), dir.file("more.raw")).stores->light_count, 2);
}

// The header planted 100 bytes into frame 1 is skipped. So slot 1 holds frame 2 (dark_ave 2), not
// a frame read from the planted header.
TEST(BrosnelFrameScan, IgnoresHeadersInsideAnAcceptedFrame) {
    TempDir dir;
    Recording{}
        .frame(frame('D', 1))
        .patch_last_frame(100, "MRDXDZ0123")
        .frame(frame('D', 2))
        .bytes("!")
        .write(dir.file("rec.raw"));
    const Scan result = scan(dir.file("rec.raw"), dir.file("rec.raw"));
    EXPECT_EQ(result.stores->dark_count, 2);
    EXPECT_EQ(from_big_endian(result.stores->dark_average[1]), 2);
}

// Scanning one file for both kinds and scanning two identical copies must give the same 8 dark and
// 22 light frames.
TEST(BrosnelFrameScan, SeparateAndSharedRecordingsGiveTheSameFrames) {
    TempDir dir;
    const Recording recording = brosnel_test::fixture_recording();
    recording.write(dir.file("a.raw"));
    recording.write(dir.file("b.raw"));
    const Scan shared = scan(dir.file("a.raw"), dir.file("a.raw"));
    const Scan separate = scan(dir.file("a.raw"), dir.file("b.raw"));
    EXPECT_EQ(shared.stores->dark_count, 8);
    EXPECT_EQ(shared.stores->light_count, 22);
    EXPECT_EQ(separate.stores->dark_count, 8);
    EXPECT_EQ(separate.stores->light_count, 22);
    EXPECT_EQ(shared.stores->dark_spectra, separate.stores->dark_spectra);
    EXPECT_EQ(shared.stores->light_spectra, separate.stores->light_spectra);
    EXPECT_EQ(shared.stores->light_inttime, separate.stores->light_inttime);
}

// Every tenth frame is dark, giving 30 dark and 270 light frames, and the light ones are capped at
// 256. The gaps of 0 to 12 bytes shift frame starts by varying amounts.
TEST(BrosnelFrameScan, FramesAcrossReadChunkBoundariesAreFound) {
    TempDir dir;
    Recording recording;
    std::vector<int> light_indices;
    // Odd gaps move the frames across every position relative to the read chunks (over 1 MiB).
    for (int j = 0; j < 300; ++j) {
        const bool dark = j % 10 == 0;
        recording.frame(frame(dark ? 'D' : 'L', j)).bytes(std::string(j % 13, 'M'));
        if (!dark) {
            light_indices.push_back(j);
        }
    }
    // Makes sure the last frame is followed by a byte, so it is not dropped.
    recording.bytes("!");
    recording.write(dir.file("rec.raw"));
    const Scan result = scan(dir.file("rec.raw"), dir.file("rec.raw"));
    ASSERT_EQ(result.stores->dark_count, 30);
    ASSERT_EQ(result.stores->light_count, 256);
    for (int i = 0; i < 256; ++i) {
        // light_indices maps store slot i back to the frame index j that was written.
        const int j = light_indices[i];
        ASSERT_EQ(static_cast<int16_t>(from_big_endian(result.stores->light_temperature[i])), -j);
        ASSERT_EQ(from_big_endian(result.stores->light_spectra[i][2046]), j * 10 + 2046 % 7);
    }
}

// A missing dark file makes the call report failure, yet the light file is still scanned and
// reported. An empty file gives size 0 and 0 spectra.
TEST(BrosnelFrameScan, MissingEmptyAndShortRecordings) {
    TempDir dir;
    dir.write("empty.raw", "");
    dir.write("short.raw", "MRDXDZ0123 too short");
    const Scan missing = scan(dir.file("none.raw"), dir.file("empty.raw"));
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(missing.console, "ERROR: Cannot open dark data file " + dir.file("none.raw") +
                                   "\nFile " + dir.file("empty.raw") +
                                   " size 0\nHave 0 light spectra\n");
    // A header with too few bytes after it still counts as an opened file but yields no frame.
    const Scan short_file = scan(dir.file("short.raw"), dir.file("short.raw"));
    EXPECT_TRUE(short_file.opened);
    EXPECT_EQ(short_file.stores->dark_count, 0);
}

} // namespace
} // namespace brosnel
