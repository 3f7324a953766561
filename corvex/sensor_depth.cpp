// The depth of each Corvex sensor from the pressure sensor's depth and the instrument's attitude.
#include "common/errors.h"
#include "corvex/corvex.h"

#include <cmath>
#include <numbers>

namespace corvex {
namespace {

// The sensor's offset from the pressure sensor (x forward, y starboard, z up), in m.
Eigen::Vector3d sensor_offset(const Corvex& corvex, std::string_view head) {
    // Head names are matched exactly. prt and stb differ only in the sign of y, while crn and
    // VELMAR have only a z component. The offsets are read from the Corvex fields on each call.
    if (head == "prt")
        return {0, -corvex.lu_hoffset, -corvex.lu_voffset};
    if (head == "stb")
        return {0, corvex.lu_hoffset, -corvex.lu_voffset};
    if (head == "crn")
        return {0, 0, -corvex.ex_voffset};
    if (head == "VELMAR")
        return {0, 0, -corvex.velmar_pres_voffset};
    throw selkora::ValueError("Corvex head position unknown: " + std::string(head));
}

// The vertical component of the offset rotated by roll about x, then by pitch about the fixed y.
double rotated_vertical(const Eigen::Vector3d& offset, double roll, double pitch) {
    constexpr double DEGREE = std::numbers::pi / 180;
    // Roll is the rightmost factor, so it applies first, then pitch about the fixed y axis; both
    // angles arrive in degrees.
    const Eigen::Matrix3d rotation = (Eigen::AngleAxisd(pitch * DEGREE, Eigen::Vector3d::UnitY()) *
                                      Eigen::AngleAxisd(roll * DEGREE, Eigen::Vector3d::UnitX()))
                                         .toRotationMatrix();
    // Only the z row of the rotation is needed. E.g. an offset of (0, 0, -0.5) stays -0.5 with no
    // tilt, and becomes 0 with roll 90.
    return rotation.row(2).dot(offset);
}

} // namespace

double Corvex::compute_sensors_depth(std::string_view head, double depth, double roll,
                                     double pitch) const {
    // With no tilt the result is depth plus the offset's z, e.g. depth − ex_voffset for crn.
    return rotated_vertical(sensor_offset(*this, head), roll, pitch) + depth;
}

std::vector<double> Corvex::compute_sensors_depth(std::string_view head,
                                                  std::span<const double> depth,
                                                  std::span<const double> roll,
                                                  std::span<const double> pitch) const {
    // Lengths are checked before any other work; equal empty spans give an empty result.
    if (roll.size() != depth.size() || pitch.size() != depth.size())
        throw selkora::ValueError("depth, roll and pitch must be equal in length.");
    // The head is resolved once for the whole series, so an unknown head throws even for empty
    // input.
    const Eigen::Vector3d offset = sensor_offset(*this, head);
    std::vector<double> result(depth.size());
    for (std::size_t i = 0; i < depth.size(); ++i)
        result[i] = rotated_vertical(offset, roll[i], pitch[i]) + depth[i];
    return result;
}

int Corvex::health(std::uint64_t integrity) {
    const auto any = [&](std::initializer_list<std::uint64_t> bits) {
        for (const std::uint64_t bit : bits)
            if (integrity & bit)
                return true;
        return false;
    };
    // Groups are checked from the worst grade down, so bits from several groups take the highest,
    // e.g. integrity 1|4 = 5 gives 3.
    if (any({4, 16, 64, 131072}))
        return 3;
    if (any({2, 8, 65536, 524288, 1048576}))
        return 2;
    if (any({1, 32, 262144, 2097152}))
        return 1;
    // With no listed bit set the grade is 0; other bits are ignored.
    return 0;
}

std::string Corvex::health_text(int grade) {
    static constexpr const char* NAMES[] = {"GOOD", "ACCEPTABLE", "QUESTIONABLE", "BAD",
                                            "CRITICAL"};
    return grade >= 0 && grade < 5 ? NAMES[grade] : "???";
}

} // namespace corvex
