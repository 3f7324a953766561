// The uncertainty budget of a radiometric calibration.
#include "common/errors.h"
#include "common/interpolation.h"
#include "common/number_text.h"
#include "common/program_directory.h"
#include "corvex/errors.h"
#include "corvex/optics.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace corvex {
namespace {

// The numeric columns of a CSV table after its header line; empty cells are not-a-number.
std::vector<std::vector<double>> read_columns(const std::filesystem::path& path,
                                              std::size_t count) {
    // The file is opened in binary mode, which is why a trailing '\r' is stripped by hand below.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw FileNotFoundError("No such file or directory: '" + path.string() + "'");
    std::vector<std::vector<double>> columns(count);
    std::string line;
    // The first line is the header and is skipped.
    std::getline(in, line);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::stringstream cells(line);
        std::string cell;
        // Missing cells in short rows read as NaN. Cells beyond `count` are ignored.
        for (std::size_t c = 0; c < count; ++c) {
            if (!std::getline(cells, cell, ','))
                cell.clear();
            columns[c].push_back(selkora::parse_double(cell).value_or(std::nan("")));
        }
    }
    return columns;
}

} // namespace

std::filesystem::path anc_directory() {
    return selkora::resources_directory() / "anc";
}

UncertaintyTable irradiance_standard_uncertainty(const std::filesystem::path& anc) {
    // The second column is halved. Rows with NaN in either column are dropped.
    const auto columns = read_columns(anc / "f1713_unc.csv", 2);
    UncertaintyTable table;
    for (std::size_t i = 0; i < columns[0].size(); ++i)
        if (!std::isnan(columns[0][i]) && !std::isnan(columns[1][i])) {
            table.wavelength.push_back(columns[0][i]);
            table.relative.push_back(columns[1][i] / 2);
        }
    return table;
}

UncertaintyTable target_reflectance_uncertainty(const std::filesystem::path& anc) {
    const auto columns = read_columns(anc / "t2803_unc.csv", 3);
    UncertaintyTable table;
    for (std::size_t i = 0; i < columns[0].size(); ++i) {
        // For example, 0.02 and 0.04 give (0.02 + 0.02) / 2 = 0.02. A NaN in any of the three
        // columns drops the row.
        const double relative = (columns[1][i] + columns[2][i] / 2) / 2;
        if (!std::isnan(columns[0][i]) && !std::isnan(relative)) {
            table.wavelength.push_back(columns[0][i]);
            table.relative.push_back(relative);
        }
    }
    return table;
}

std::vector<double> relative_calibration_uncertainty(std::span<const double> wl,
                                                     const CalibrationUncertaintyOptions& options) {
    const UncertaintyTable irradiance =
        options.irradiance_standard_unc.value_or(irradiance_standard_uncertainty(options.anc));
    // The standard's relative uncertainty at each requested wavelength.
    const auto i = selkora::interp_held(irradiance.wavelength, irradiance.relative, wl);
    // Only radiance adds a target term; irradiance keeps zeros here.
    std::vector<double> p(wl.size(), 0.0);
    if (options.type == "radiance") {
        const UncertaintyTable target = options.target_reflectance_unc
                                            ? *options.target_reflectance_unc
                                            : target_reflectance_uncertainty(options.anc);
        p = selkora::interp_held(target.wavelength, target.relative, wl);
    }
    const double g = options.geometric_effect_unc;
    const double rep = options.reproducibility_unc;
    std::vector<double> factor(wl.size());
    for (std::size_t k = 0; k < wl.size(); ++k)
        factor[k] = std::sqrt(i[k] * i[k] + p[k] * p[k] + g * g + rep * rep);
    return factor;
}

std::vector<double>
radiometric_calibration_uncertainties(std::span<const double> wl, std::span<const double> r,
                                      const CalibrationUncertaintyOptions& options) {
    if (wl.size() != r.size())
        throw selkora::ValueError("wl and r must be equal in length.");
    // The relative factor is scaled by |r| to give the absolute uncertainty; the sign of the
    // signal does not matter.
    std::vector<double> u = relative_calibration_uncertainty(wl, options);
    for (std::size_t k = 0; k < wl.size(); ++k)
        u[k] *= std::fabs(r[k]);
    return u;
}

} // namespace corvex
