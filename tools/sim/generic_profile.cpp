/*
 * Produces synthetic lines of index, temperature, conductivity, pressure and status, with Gaussian
 * noise drawn from the caller's generator; the class overrides neither streaming nor received.
 */
#include "generic_profile.h"

#include <cmath>
#include <cstdio>

namespace selkora::sim {
namespace {

class GenericProfile final : public Profile {
public:
    explicit GenericProfile(std::uint64_t corrupt_every) : corrupt_every_(corrupt_every) {}

    double default_rate() const override { return 1.0; }

    std::string packet(std::uint64_t index, std::mt19937_64& random) override {
        std::normal_distribution<double> noise(0.0, 1.0);
        // A phase step of 1/60 per index makes temperature and conductivity repeat about every 377
        // lines (2π·60).
        const double phase = static_cast<double>(index) / 60.0;
        const double temperature = 18.0 + 2.0 * std::sin(phase) + 0.01 * noise(random);
        const double conductivity = 4.2 + 0.05 * std::cos(phase) + 0.001 * noise(random);
        const double pressure = 10.0 + 0.1 * noise(random);
        // Status is 1 only on indexes 99, 199, 299 and so on.
        const int status = index % 100 == 99 ? 1 : 0;
        char line[128];
        // A corrupt line keeps the index and the other fields but puts "x?" in place of the
        // temperature; with N = 4, indexes 3, 7 and 11 are spoiled.
        if (corrupt_every_ > 0 && index % corrupt_every_ == corrupt_every_ - 1)
            std::snprintf(line, sizeof line, "%llu,x?,%.4f,%.2f,%d\r\n",
                          static_cast<unsigned long long>(index), conductivity, pressure, status);
        else
            std::snprintf(line, sizeof line, "%llu,%.3f,%.4f,%.2f,%d\r\n",
                          static_cast<unsigned long long>(index), temperature, conductivity,
                          pressure, status);
        return line;
    }

private:
    std::uint64_t corrupt_every_;
};

} // namespace

std::unique_ptr<Profile> make_generic_profile(ProfileOptions& options, const Settings&) {
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    return std::make_unique<GenericProfile>(corrupt_every);
}

} // namespace selkora::sim
