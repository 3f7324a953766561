#include "codecs/corvex/pixel_registration.h"

#include "common/errors.h"

#include <gtest/gtest.h>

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
        std::ofstream(path_, std::ios::binary) << content;
        return path_;
    }
    std::filesystem::path path_;
};

TEST_F(PixelRegistrationFile, MapsChannelsFromPixel2058Down) {
    const auto& path = write("Wavelength registration\r\n\r\nC0 300.5\r\nC1 0.25\r\n"
                             "C2 -1e-5\r\nC3 2e-9\r\nCX ignored\r\nC9\r\n");
    const auto wl = read_manufacturer_pixel_registration(path);
    ASSERT_EQ(wl.size(), 2048u);
    const auto at = [](double p) { return 300.5 + 0.25 * p - 1e-5 * p * p + 2e-9 * p * p * p; };
    EXPECT_DOUBLE_EQ(wl[0], at(2058));
    EXPECT_DOUBLE_EQ(wl[2047], at(11));
}

TEST_F(PixelRegistrationFile, RequiresTheFourCoefficients) {
    const auto& path = write("C0 300\nC1 0.25\nC3 0\n");
    try {
        read_manufacturer_pixel_registration(path);
        FAIL() << "no error";
    } catch (const selkora::ValueError& e) {
        EXPECT_EQ(std::string(e.what()), "Missing coefficients in " + path.string() + " file.");
    }
}

TEST(PixelRegistration, AMissingFileIsAnIoError) {
    EXPECT_THROW(read_manufacturer_pixel_registration("/nonexistent/reg.cgs"), selkora::IoError);
}

} // namespace
} // namespace corvex
