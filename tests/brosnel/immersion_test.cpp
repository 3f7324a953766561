/*
 * Checks the immersion-coefficient model and its parts, the water and fused-silica indices,
 * against a five-row reference table with the two conditions set to 20 and 30. It also checks the
 * legacy polynomial, the limit where both conditions are zero, and that results stay finite across
 * 300 to 1000 nm.
 */
#include "immersion.h"

#include <cmath>
#include <gtest/gtest.h>

namespace KVSCommon {
namespace {

struct Reference {
    double wavelength, nw, ng, immersion, legacy;
};

TEST(BrosnelImmersionModel, MatchesTheReferenceTable) {
    const Reference table[] = {
        {300, 1.365644, 1.487793, 1.796577, 1.793401},
        {400, 1.348977, 1.470116, 1.757068, 1.756926},
        {500, 1.342037, 1.462326, 1.740771, 1.743236},
        {700, 1.335581, 1.455292, 1.725614, 1.723862},
        {900, 1.332225, 1.451754, 1.717732, 1.717798},
    };
    const ImmCoeffQuanAndFry model;
    // Calling through the ImmCoeffBase reference checks that the base interface reaches this
    // model.
    const ImmCoeffBase& base = model;
    for (const Reference& r : table) {
        SCOPED_TRACE(r.wavelength);
        // A tolerance of 5e-7 matches the six decimals of the table.
        EXPECT_NEAR(seawater_index(r.wavelength, 20, 30), r.nw, 5e-7);
        EXPECT_NEAR(fused_silica_index(r.wavelength), r.ng, 5e-7);
        EXPECT_NEAR(base.immersion_coefficient(r.wavelength, 20, 30), r.immersion, 5e-7);
        EXPECT_NEAR(legacy_immersion_polynomial(r.wavelength), r.legacy, 5e-7);
    }
}

TEST(BrosnelImmersionModel, FreshWaterAtZeroDegreesKeepsOnlyTheWavelengthTerms) {
    const double l = 550;
    // With both conditions at zero, only the four wavelength terms remain. At 550 that is 1.31405
    // + 15.868/550 - 4382/550² + 1.1455e6/550³.
    EXPECT_DOUBLE_EQ(seawater_index(l, 0, 0),
                     1.31405 + 15.868 / l - 4382 / (l * l) + 1.1455e6 / (l * l * l));
}

TEST(BrosnelImmersionModel, FiniteAcrossTheDetectorRangeAndNotANumberAtZero) {
    const ImmCoeffQuanAndFry model;
    // 1401 wavelengths in half-nanometre steps, all of which must give finite values.
    for (double l = 300; l <= 1000; l += 0.5) {
        ASSERT_TRUE(std::isfinite(model.immersion_coefficient(l, 20, 30))) << l;
    }
    // A wavelength of zero divides by zero inside the wavelength terms and gives NaN.
    EXPECT_TRUE(std::isnan(model.immersion_coefficient(0, 20, 30)));
}

} // namespace
} // namespace KVSCommon
