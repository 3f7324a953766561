#pragma once
// Products derived from one Corvex profile (levels L1D and L2): ancillary data, products by
// wavelength and alternative products, and their files (an object dump and a netCDF-4 file).
#include "corvex/global_attributes.h"
#include "corvex/meta.h"
#include "corvex/warnings.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

namespace corvex {

class CorvexProd : public ProfileRecord {
public:
    // Ancillary data by name: values, or series by wavelength such as "Es".
    OrderedMap<AncValue> anc;
    // One column per product, indexed by wavelength.
    WavelengthTable prod;
    // Alternative products: a table by wavelength or a single value.
    OrderedMap<AltValue> alt;
    // Intermediate results; never written to netCDF.
    OrderedMap<StepValue> step;

    explicit CorvexProd(Reference ref);

    // anc, prod or alt non-empty.
    explicit operator bool() const;
    // Every meta value missing, no profile flag, and nothing in anc, prod or alt.
    bool empty() const;

    // As CorvexData::write_dump, with its own dump kind.
    std::optional<std::filesystem::path> write_dump(const std::filesystem::path& path) const;
    static CorvexProd read_dump(const std::filesystem::path& path);

    // ref.get_filename() in `path` (and the deployment folder); empty path when nothing was
    // written. ValueError "No netCDF variable {}" for an entry without a variable description.
    std::filesystem::path write_netcdf(const std::filesystem::path& path,
                                       bool append_deployment_dir = true) const;
    void write_netcdf_file(const std::filesystem::path& file) const;
    static CorvexProd from_netcdf(const std::filesystem::path& path,
                                  const WarningHandler& warn = log_warning);
    static CorvexProd from_netcdf_memory(std::span<const std::byte> content, std::string_view name,
                                         const WarningHandler& warn = log_warning);
};

} // namespace corvex
