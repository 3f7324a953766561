/*
 * Tests MatFile on two MAT-file fixtures, one holding compressed structures and one uncompressed,
 * and on files built here byte by byte. word, element, header and double_array write little-endian
 * Level 5 pieces, so a double matrix named x can be given any dimensions and data. The last test
 * uses them with truncated and damaged fixtures to check that each is refused with ValueError.
 */
#include "codecs/hyperbb/mat_file.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

namespace {

using hyperbb::MatFile;

const std::string FIXTURES = SELKORA_FIXTURES "/hyperbb/";

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// Little-endian MAT-file pieces, to build damaged files by hand.
std::string word(std::uint32_t value) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::string element(std::uint32_t type, const std::string& data) {
    std::string bytes = word(type) + word(static_cast<std::uint32_t>(data.size())) + data;
    // Rounds the 8-byte tag plus data up to a multiple of 8: the name "x" takes 9 bytes and
    // becomes 16.
    bytes.resize((bytes.size() + 7) / 8 * 8, '\0');
    return bytes;
}

std::string header() {
    // The 128-byte header holds text padded with spaces, the version bytes 0 and 1, and "IM", the
    // marker of a little-endian file.
    std::string bytes(128, ' ');
    bytes[124] = 0;
    bytes[125] = 1;
    bytes[126] = 'I';
    bytes[127] = 'M';
    return bytes;
}

// A double array named "x" with the given dimensions and data bytes.
std::string double_array(std::uint32_t rows, std::uint32_t cols, const std::string& data) {
    // In the MAT-file format, type 14 is a matrix and 6 the unsigned flags word, holding class 6
    // for double. Type 5 holds the int32 dimensions, 1 the int8 name and 9 the double data.
    const std::string content = element(6, word(6) + word(0)) +
                                element(5, word(rows) + word(cols)) + element(1, "x") +
                                element(9, data);
    return header() + element(14, content);
}

TEST(MatFile, ReadsCompressedStructuresWithRowVectorsMatricesAndIntegerScalars) {
    const MatFile file = MatFile::read(FIXTURES + "plaque.mat");
    EXPECT_EQ(file.field("cal", "pmtRefGain").values, std::vector<double>{2500}); // int16
    const auto& wavelengths = file.field("cal", "darkCalWavelength");
    EXPECT_EQ(wavelengths.rows, 1u);
    ASSERT_EQ(wavelengths.cols, 28u);
    EXPECT_EQ(wavelengths.values.front(), 430);
    const auto& scat = file.field("cal", "darkCalScat2");
    ASSERT_EQ(scat.rows, 28u);
    ASSERT_EQ(scat.cols, 3u);
    // 0.02 + 1e-4 * (wl - 430) / 10 + 0.008 * gain / 1000, wl 440 and gain 3000
    EXPECT_DOUBLE_EQ(scat.at(1, 2), 0.02 + 1e-4 + 0.024);
}

TEST(MatFile, ReadsUncompressedIntegerColumnVectors) {
    const MatFile file = MatFile::read(FIXTURES + "temperature.mat");
    const auto& wl = file.field("cal_temp", "wl");
    EXPECT_EQ(wl.rows, 28u);
    EXPECT_EQ(wl.cols, 1u);
    EXPECT_EQ(wl.values.back(), 700);
    EXPECT_EQ(file.field("cal_temp", "coeff").cols, 3u);
}

TEST(MatFile, NamesTheMissingStructureOrField) {
    const MatFile file = MatFile::read(FIXTURES + "temperature.mat");
    // The structure cal is absent from this file.
    EXPECT_THROW(file.field("cal", "wl"), selkora::ValueError);
    try {
        file.field("cal_temp", "wavelength");
        FAIL();
    } catch (const selkora::ValueError& e) {
        EXPECT_STREQ(e.what(), "Missing numeric field cal_temp.wavelength in MAT-file.");
    }
}

TEST(MatFile, ReadsAHandBuiltArrayAndItsSmallElements) {
    double values[2] = {1.5, -2.25};
    const MatFile file =
        MatFile::parse(double_array(1, 2, std::string(reinterpret_cast<char*>(values), 16)));
    EXPECT_EQ(file.variables().at("x").array.values, (std::vector<double>{1.5, -2.25}));
}

TEST(MatFile, RefusesDamagedFilesWithoutReadingOrAllocatingBeyondThem) {
    const std::string plaque = file_bytes(FIXTURES + "plaque.mat");
    const std::string temperature = file_bytes(FIXTURES + "temperature.mat");
    std::string wrong_endian = temperature;
    // Byte 126 starts the endian marker, so this file claims neither byte order.
    wrong_endian[126] = 'X';
    // Empty and 100-byte inputs end before the 128-byte header. 0x7FFFFFFF squared elements would
    // need far more than the 8 data bytes given, and 3 by 1 needs 24 bytes where only 16 are
    // given.
    const std::string cases[] = {
        "",
        temperature.substr(0, 100),
        wrong_endian,
        temperature.substr(0, temperature.size() - 20), // truncated inside a variable
        plaque.substr(0, plaque.size() - 20),           // truncated compressed data
        double_array(0x7FFFFFFF, 0x7FFFFFFF, std::string(8, '\0')),
        double_array(3, 1, std::string(16, '\0')), // fewer values than dimensions
    };
    for (const auto& bytes : cases)
        EXPECT_THROW(MatFile::parse(bytes), selkora::ValueError) << bytes.size();
    // A missing file is reported here as a ValueError.
    EXPECT_THROW(MatFile::read(FIXTURES + "no_such_file.mat"), selkora::ValueError);
}

} // namespace
