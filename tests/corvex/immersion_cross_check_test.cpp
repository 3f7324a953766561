/*
 * Checks corvex's immersion coefficient against brosnel's KVSCommon::ImmCoeffQuanAndFry at every
 * wavelength of a 0.5 nm grid from 300 to 1000 nm. It repeats this for three temperature and
 * salinity pairs and requires agreement within 1e-14.
 */
#include "brosnel/immersion.h"
#include "corvex/optics.h"

#include <gtest/gtest.h>

namespace corvex {
namespace {

TEST(ImmersionCoefficient, AgreesWithBrosnelFrom300To1000Nanometres) {
    std::vector<double> wavelengths;
    // The step 0.5 is exact in binary, so the sum reaches 1000 exactly and the grid holds 1401
    // wavelengths.
    for (double wl = 300; wl <= 1000; wl += 0.5)
        wavelengths.push_back(wl);
    const KVSCommon::ImmCoeffQuanAndFry brosnel;
    for (const auto& [temperature, salinity] :
         std::vector<std::pair<double, double>>{{20, 30}, {0, 0}, {28.5, 38}}) {
        const auto ours = compute_immersion_coefficient(wavelengths, temperature, salinity);
        for (std::size_t i = 0; i < wavelengths.size(); ++i)
            EXPECT_NEAR(ours[i],
                        brosnel.immersion_coefficient(wavelengths[i], temperature, salinity), 1e-14)
                << wavelengths[i] << " nm";
    }
}

} // namespace
} // namespace corvex
