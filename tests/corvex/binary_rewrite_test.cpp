// A bench recording rewritten as binary frames, read back by the library and scanned by Brosnel.
#include "corvex/binary_rewrite.h"

#include "brosnel/frame_scan.h"
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex_test_support.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvex {
namespace {

using namespace corvex::testing;

TEST(BinaryRewrite, ABenchRecordingReadsBackWithTheSameValues) {
    TempDir dir;
    const auto [tables, meta] = Corvex::read_tiller(FIXTURES / "tiller.txt");
    const auto out = dir.path() / "bench.raw";
    // write_mrd_binary returns the number of frames written, three for this recording.
    EXPECT_EQ(write_mrd_binary(tables, out), 3u);
    // Each frame takes 4169 bytes followed by a 7-byte time field, so three frames make 3 * 4176 =
    // 12528 bytes.
    EXPECT_EQ(std::filesystem::file_size(out), 3u * (4169 + 7));
    const auto [back, back_meta] = Corvex::read_selkora(out);
    // The text table MRDYLZ1001 comes back under the name MRDXLZ1001, so the comparisons below
    // pair those two tables.
    EXPECT_EQ(keys(back), (std::vector<std::string>{"MRDXLZ1001", "MRDXDZ1001"}));
    const FrameTable& text = *tables.find("MRDYLZ1001");
    const FrameTable& binary = *back.find("MRDXLZ1001");
    ASSERT_EQ(binary.rows(), text.rows());
    EXPECT_EQ(binary.spectra, text.spectra);
    EXPECT_EQ(binary.at("DATEFIELD").ints, text.at("DATEFIELD").ints);
    EXPECT_EQ(binary.at("TIMEFIELD").doubles, text.at("TIMEFIELD").doubles);
    EXPECT_EQ(binary.at("TILT_Y").ints, text.at("TILT_Y").ints);
    EXPECT_EQ(binary.at("TAG").ints[0], 42);
    EXPECT_EQ(binary.at("CHECK_SUM").ints, text.at("CHECK_SUM").ints);
    // Only the quotient by 1,000,000 has to agree, so the lowest six digits of each external
    // timestamp may differ after the round trip.
    for (std::size_t r = 0; r < text.rows(); ++r)
        EXPECT_EQ(binary.at("EXTERNAL_TIMESTAMP").ints[r] / 1'000'000,
                  text.at("EXTERNAL_TIMESTAMP").ints[r] / 1'000'000);
}

TEST(BinaryRewrite, BrosnelFindsTheRewrittenFrames) {
    TempDir dir;
    const auto out = dir.path() / "bench.raw";
    write_mrd_binary(Corvex::read_tiller(FIXTURES / "tiller.txt").first, out);
    auto stores = std::make_unique<brosnel::FrameStores>();
    ::testing::internal::CaptureStderr();
    const bool opened = brosnel::scan_recordings(out.string(), out.string(), 1001, *stores);
    const std::string console = ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(opened);
    EXPECT_NE(console.find("Have 1 dark spectra"), std::string::npos) << console;
    // One dark frame and two light frames account for the three frames written.
    EXPECT_EQ(stores->light_count, 2);
}

TEST(BinaryRewrite, LeavesOutOtherTablesAndRefusesValuesThatDoNotFit) {
    TempDir dir;
    auto [tables, meta] = Corvex::read_rudics(FIXTURES / "frames.bin");
    std::vector<std::string> warnings;
    const auto out = dir.path() / "frames.raw";
    // The warning callback collects the message about the skipped table, and three frames are
    // still written.
    EXPECT_EQ(write_mrd_binary(tables, out, [&](const std::string& w) { warnings.push_back(w); }),
              3u);
    EXPECT_EQ(warnings, std::vector<std::string>{
                            "Table MRDDI40042 is not a Corvex Lu table; it is not written."});
    const auto written = read_file(out);
    // The file starts with the 10-character table name of the first frame.
    EXPECT_EQ(written.substr(0, 10), "MRDXLZ1001");
    // No time column: seven zero bytes.
    EXPECT_EQ(written.substr(4169, 7), std::string(7, '\0'));

    // Setting field 3 of row 0 to -1 gives a value the binary frame refuses, and the error names
    // the table, the row and the field LU_3.
    tables.find("MRDYLZ1001")->row(0)[3] = -1;
    try {
        write_mrd_binary(tables, dir.path() / "bad.raw", [](const std::string&) {});
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(),
                     "Value does not fit the binary frame: table MRDYLZ1001, row 0, field LU_3");
    }
    // The failed write leaves no bad.raw and no other file behind, so the folder still holds only
    // frames.raw.
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "bad.raw"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

} // namespace
} // namespace corvex

namespace corvex {
namespace {

TEST(SimpleCalibration, TakesWavelengthsSlopesAndIntegrationTimes) {
    testing::TempDir dir;
    const auto path = dir.path() / "HED1001.cal";
    std::ofstream(path) << "INSTRUMENT MRDXLZ '' 6 AS 0 NONE\n"
                           "SN 1001 '' 4 AS 0 NONE\n"
                           "LU 400.5 'uW' 2 BU 1 OPTIC3\n100 0.5 1.0 0.128\n"
                           "LU 401.25 'uW' 2 BU 1 OPTIC3\n110 0.25 1.0 0.256\n";
    // Only the LU entries become channels: each wavelength comes from its header's second field,
    // the slope from the second coefficient and the integration time from the fourth.
    const SimpleCal cal = read_cal_simple(path);
    EXPECT_EQ(cal.wl, (std::vector<double>{400.5, 401.25}));
    EXPECT_EQ(cal.slope, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(cal.int_time, (std::vector<double>{0.128, 0.256}));
}

} // namespace
} // namespace corvex
