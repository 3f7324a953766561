/*
 * Tests read_cgs, which pulls the four coefficients C0 to C3 out of a registration file, and
 * compute_wavelength, which turns them into a 2048-entry wavelength table. The fixture writes each
 * test's content to a randomly named file in the temporary directory and deletes it in TearDown.
 * error_of reduces a read to the text of its ValueError.
 */
#include "codecs/corvex/pixel_registration.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

namespace corvex {
namespace {

class PixelRegistrationFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        path_ = std::filesystem::temp_directory_path() /
                ("corvex-cgs-" + std::to_string(random()) + ".cgs");
    }
    void TearDown() override { std::filesystem::remove(path_); }
    const std::filesystem::path& write(const std::string& content) {
        // The temporary ofstream is flushed and closed at the end of this statement, so the file
        // is complete before read_cgs opens it.
        std::ofstream(path_, std::ios::binary) << content;
        return path_;
    }
    std::string error_of(const std::string& content) {
        try {
            read_cgs(write(content));
        } catch (const selkora::ValueError& e) {
            return e.what();
        }
        // Only a ValueError is caught; any other exception escapes and fails the test.
        return "no error";
    }
    std::filesystem::path path_;
};

TEST_F(PixelRegistrationFile, ReadsTheFourCoefficientsAmongOtherLines) {
    const auto& path = write("Wavelength registration\r\n\r\nC0 300.5\r\nC1 -0.15 nm/pixel\r\n"
                             "C2 1e-6\r\nC3 -2e-10\r\nCX ignored\r\nC9\r\nC\n");
    EXPECT_EQ(read_cgs(path), (CgsCoefficients{300.5, -0.15, 1e-6, -2e-10}));
}

TEST_F(PixelRegistrationFile, RefusesMissingUnexpectedAndUnreadableCoefficients) {
    const std::string name = path_.string();
    const struct {
        std::string content;
        std::string error;
    } cases[] = {
        {"C0 300\nC1 0.25\nC2 0\n", "Missing coefficients in " + name + " file."},
        {"C0 300\nC1 0.25\nC2 0\nC3 0\nC4 1e-14\n",
         "Unexpected coefficient C4 in " + name + " file."},
        {"C0 300\nC1  0.25\nC2 0\nC3 0\n", "Invalid coefficient line 2 in " + name + " file."},
        {"C0 300\nC1 abc\nC2 0\nC3 0\n", "Invalid coefficient line 2 in " + name + " file."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of(c.content), c.error) << c.content;
}

TEST(PixelRegistration, WavelengthsRunFromPixel2058DownInHornerOrder) {
    const auto flat = compute_wavelength({500, 0, 0, 0});
    ASSERT_EQ(flat.size(), 2048u);
    EXPECT_TRUE(std::all_of(flat.begin(), flat.end(), [](double w) { return w == 500; }));
    const auto pixels = compute_wavelength({0, 1, 0, 0});
    // With only C1 set to 1, each wavelength equals its pixel number, so the entries run from
    // pixel 2058 down to 11 across 2048 indices.
    EXPECT_EQ(pixels.front(), 2058);
    EXPECT_EQ(pixels.back(), 11);
    const CgsCoefficients c{300.5, 0.25, -1e-5, 2e-9};
    const double p = 1000;
    // Index 1058 is pixel 2058 - 1058 = 1000. Exact equality needs the same nested evaluation
    // order.
    EXPECT_EQ(compute_wavelength(c)[1058], c[0] + p * (c[1] + p * (c[2] + p * c[3])));
}

TEST(PixelRegistration, AMissingFileIsAnIoError) {
    EXPECT_THROW(read_cgs("/nonexistent/reg.cgs"), selkora::IoError);
}

} // namespace
} // namespace corvex
