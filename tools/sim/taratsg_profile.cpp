#include "taratsg_profile.h"

#include <cmath>
#include <cstdio>

namespace selkora::sim {
namespace {

class TaraTSGProfile final : public Profile {
public:
    explicit TaraTSGProfile(std::uint64_t corrupt_every) : corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 1.0; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        std::normal_distribution<double> noise(0.0, 1.0);
        // The phase advances 1/300 rad per packet, so one cycle takes about 1885 packets, roughly
        // 31 minutes at the default 1 per second.
        const double phase = static_cast<double>(index) / 300.0;
        const double t1 = 18.0 + 1.5 * std::sin(phase) + 0.002 * noise(random);
        const double c1 = 4.6 + 0.1 * std::sin(phase) + 0.0001 * noise(random);
        const double s = 35.2 + 0.2 * std::cos(phase);
        const double sv = 1514.0 + 4.0 * std::sin(phase);
        // t2 tracks t1 with a fixed 0.05 offset.
        const double t2 = t1 + 0.05;
        char line[160];
        // Lines are counted from 1, so with N = 3 the lines at indices 2, 5, … are spoiled; 0
        // never spoils a line.
        if (corrupt_every_ > 0 && (index + 1) % corrupt_every_ == 0)
            std::snprintf(line, sizeof line, "t1= %.4f, c1= ??, s= %.4f, sv= %.3f, t2= %.4f\r\n",
                          t1, s, sv, t2);
        else
            std::snprintf(line, sizeof line, "t1= %.4f, c1= %.5f, s= %.4f, sv= %.3f, t2= %.4f\r\n",
                          t1, c1, s, sv, t2);
        return line;
    }

private:
    std::uint64_t corrupt_every_;
};

} // namespace

std::unique_ptr<Profile> make_taratsg_profile(ProfileOptions& options, const Settings&) {
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    return std::make_unique<TaraTSGProfile>(corrupt_every);
}

} // namespace selkora::sim
