// MrdView raw files: reading them into frames and converting them to CSV files.
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/mrdview_to_csv.h"

#include "common/utc_time.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

namespace meridane {
namespace {

using testing::FIXTURES;
using testing::read_file;
using testing::TempDir;

// These are the headers of the three instruments recorded in stream.raw, in the same order as the
// definition files below.
const std::vector<std::string> HEADERS{"MRDHPL0001", "MRDYLZ0123", "MRDHED0001"};

std::vector<std::filesystem::path> definitions() {
    return {FIXTURES / "hpl.cal", FIXTURES / "ylz.tdf", FIXTURES / "hed.cal"};
}

// What make_stream.py computed for stream.raw: "name value" or "valid|invalid header count".
std::map<std::string, long> expected_counts() {
    // Each line's key is everything before its last space, so keys such as valid MRDHPL0001
    // contain spaces, and the number after that space is the count.
    std::map<std::string, long> counts;
    std::istringstream in(read_file(FIXTURES / "stream_counts.txt"));
    std::string line;
    while (std::getline(in, line)) {
        const auto last = line.rfind(' ');
        counts[line.substr(0, last)] = std::stol(line.substr(last + 1));
    }
    return counts;
}

TEST(MrdViewRawToCSV, RecordedStreamConvertsToTheExpectedFiles) {
    TempDir dir;
    std::filesystem::copy_file(FIXTURES / "stream.raw", dir.path() / "stream.raw");
    std::vector<std::string> warnings;
    MrdViewRawToCSV converter(definitions(), dir.path() / "stream.raw", false,
                              [&](const std::string& w) { warnings.push_back(w); });
    for (const auto& header : HEADERS)
        EXPECT_EQ(read_file(dir.path() / ("stream_" + header + ".csv")),
                  read_file(FIXTURES / ("expected_" + header + ".csv")))
            << header;
    const auto counts = expected_counts();
    EXPECT_EQ(converter.frames_received(), counts.at("frames_received"));
    EXPECT_EQ(converter.frames_parsed(), counts.at("frames_parsed"));
    EXPECT_EQ(warnings, std::vector<std::string>{"Time Impossible, frame likely corrupted."});
}

// Feeding the same bytes through data_read in blocks from 1 byte to 1 MiB must give the same
// counts. The converter therefore has to keep partial frames and stamps between calls.
TEST(MrdViewRawToCSV, FramesCutByAnyBlockBoundaryAreKept) {
    const std::string stream = read_file(FIXTURES / "stream.raw");
    const auto counts = expected_counts();
    for (const std::size_t block : {1u, 3u, 7u, 10u, 1000u, 1u << 20}) {
        MrdViewRawToCSV converter(definitions(), std::nullopt, false, [](const std::string&) {});
        for (std::size_t i = 0; i < stream.size(); i += block)
            converter.data_read(std::string_view(stream).substr(i, block));
        EXPECT_EQ(converter.frames_received(), counts.at("frames_received")) << block;
        EXPECT_EQ(converter.frames_parsed(), counts.at("frames_parsed")) << block;
    }
}

// A definition is loaded only for HPL. The missing-definition warning appears once for the two
// MRDXYZ0001 frames, and the short HPL frame warns with the 27-byte length that hpl.cal expects.
// The MRDHDR comment record is not counted, so three frames are received and none is parsed.
TEST(MrdViewRawToCSV, FramesWithoutDefinitionOrWithTheWrongLengthAreSkippedWithAWarning) {
    std::vector<std::string> warnings;
    MrdViewRawToCSV converter({FIXTURES / "hpl.cal"}, std::nullopt, false,
                              [&](const std::string& w) { warnings.push_back(w); });
    const std::string stamp("\x1e\xd6\xe3\x00\x9b\xb1\x40", 7);
    converter.handle_frame("MRDXYZ0001 frame", stamp);
    converter.handle_frame("MRDXYZ0001 again", stamp);
    converter.handle_frame("MRDHPL0001 short", stamp);
    converter.handle_frame("MRDHDR  (COMMENT)\r\n", stamp);
    EXPECT_EQ(converter.frames_received(), 3);
    EXPECT_EQ(converter.frames_parsed(), 0);
    EXPECT_EQ(warnings, (std::vector<std::string>{
                            "Missing calibration file for: MRDXYZ0001",
                            "Unexpected frame length: MRDHPL0001 expected 27 actual 16"}));
}

// Only valid frames are returned, so their number equals the sum of the valid counts. The
// per-header maps may lack a header whose count is zero, hence the count checks. The metadata also
// records bytes outside frames, whether an MRDHDR record was present, and the file's base name,
// size and modification time.
TEST(ReadMrdView, CountsFramesHeaderRecordsAndIgnoredBytes) {
    std::vector<std::string> warnings;
    Instrument codec(definitions(), false, [&](const std::string& w) { warnings.push_back(w); });
    const auto [frames, meta] = codec.read_mrdview(FIXTURES / "stream.raw", {true});
    const auto counts = expected_counts();
    long valid_total = 0;
    for (const auto& header : HEADERS) {
        EXPECT_EQ(meta.valid_frames.count(header) ? meta.valid_frames.at(header) : 0,
                  counts.at("valid " + header))
            << header;
        EXPECT_EQ(meta.invalid_frames.count(header) ? meta.invalid_frames.at(header) : 0,
                  counts.at("invalid " + header))
            << header;
        valid_total += counts.at("valid " + header);
    }
    EXPECT_EQ(static_cast<long>(frames.size()), valid_total);
    EXPECT_EQ(meta.invalid_timestamps, counts.at("invalid_timestamps"));
    EXPECT_EQ(static_cast<long>(meta.ignored_bytes), counts.at("ignored_bytes"));
    EXPECT_TRUE(meta.mrdhdr_present);
    EXPECT_EQ(meta.file_name, "stream.raw");
    EXPECT_EQ(meta.file_size, std::filesystem::file_size(FIXTURES / "stream.raw"));
    EXPECT_GT(meta.file_modified, 0);
    EXPECT_EQ(warnings, std::vector<std::string>{"Time Impossible, frame likely corrupted."});

    const FrameContainer& first = frames.front();
    EXPECT_EQ(first.header, "MRDHPL0001");
    EXPECT_EQ(first.valid, Validity::Valid);
    ASSERT_TRUE(first.timestamp);
    EXPECT_EQ(selkora::format_utc_millis(*first.timestamp), "2021/04/01 01:02:03.456");
    EXPECT_TRUE(first.data.find("LU"));
}

// Takes the first frame and its 7-byte stamp (27 + 7 bytes) and places them after 32764 filler
// bytes, so the header starts 4 bytes before offset 32768. The frame must still be found, and only
// the filler may count as ignored.
TEST(ReadMrdView, FrameWhoseHeaderStraddlesAReadBlockIsKept) {
    const std::string recorded = read_file(FIXTURES / "stream.raw");
    const std::string first_frame_and_stamp = recorded.substr(25 * 128, 27 + 7);
    ASSERT_TRUE(first_frame_and_stamp.starts_with("MRDHPL0001"));
    TempDir dir;
    const std::size_t block = 32768;
    std::ofstream(dir.path() / "straddle.raw", std::ios::binary)
        << std::string(block - 4, '\xee') << first_frame_and_stamp;
    Instrument codec(definitions(), false, [](const std::string&) {});
    const auto [frames, meta] = codec.read_mrdview(dir.path() / "straddle.raw", {true});
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames.front().header, "MRDHPL0001");
    EXPECT_EQ(meta.ignored_bytes, block - 4);
}

} // namespace
} // namespace meridane
