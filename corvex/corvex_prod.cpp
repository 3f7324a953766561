/*
 * Writes a CorvexProd to a netCDF-4 file and reads one back from a path or from a memory buffer.
 * On writing, write_global_attributes fills the file attributes and returns the group that
 * receives the ancillaries as ANC_ variables. A "products" group then holds the prod table as P_
 * variables, plus one subgroup per tabled alternative product. Reading mirrors this: global
 * attributes fill the ProfileRecord part, the "ancillaries" group fills anc, and the "products"
 * group fills prod, with its scalar variables and subgroups going to alt. A written key without a
 * CF variable description stops the write with a ValueError.
 */
#include "corvex/corvex_prod.h"

#include "common/ascii_case.h"
#include "common/errors.h"
#include "corvex/cf_variables.h"
#include "corvex/netcdf_support.h"
#include "corvex/product_file.h"

#include <cmath>

namespace corvex {
namespace {

namespace fs = std::filesystem;

// Variables of "ancillaries" that the global attributes write and read themselves.
constexpr std::string_view RECORD_ANCILLARIES[] = {
    "wavelength", "datetime_surface", "datetime_gps_fix", "tare_pressure", "sun_elevation",
    "mld",        "bottom_depth",     "distance_to_coast"};

// The variable of a container entry; ValueError when the table has none.
const CFVariable& variable_for(const std::string& key) {
    // The table lookup reports an unknown key as IndexError; it is rethrown as ValueError so
    // write_netcdf fails with the single error type its header declares.
    try {
        return cf_variable(key);
    } catch (const selkora::IndexError&) {
        throw selkora::ValueError("No netCDF variable " + key);
    }
}

void write_value(int group_id, const std::string& key, const MetaValue& value) {
    const CFVariable& variable = variable_for(key);
    // Times are stored through set_time from their nanosecond count. Text has no numeric form and
    // is rejected. Every other value goes through meta_number.
    if (const auto* time = std::get_if<DateTime>(&value)) {
        variable.set_time(group_id, time->ns);
        return;
    }
    if (std::holds_alternative<std::string>(value))
        throw selkora::ValueError("Text cannot be written as netCDF variable " + key);
    variable.set(group_id, meta_number(value));
}

// A dimension "wavelength" with its variable, then one "P_" variable per column.
void write_wavelength_table(int group_id, const WavelengthTable& table) {
    // The dimension is defined before any variable that uses it. Each column goes to the
    // upper-cased "P_" key of its name, so a column "chl" is written as P_CHL.
    nc::define_dimension(group_id, "wavelength", table.wavelength.size());
    cf_variable("WAVELENGTH").set(group_id, std::span<const double>(table.wavelength));
    for (const auto& [name, values] : table.columns)
        variable_for("P_" + selkora::ascii_upper(name))
            .set(group_id, std::span<const double>(values));
}

void write_ancillaries(int group_id, const OrderedMap<AncValue>& anc) {
    // The wavelengths of Es, or of the first series when there is no Es.
    const Series* axis = nullptr;
    // Es takes precedence; otherwise the first Series in map order supplies the axis. Only this
    // one axis is written, so every series is stored against it. With no series at all, no
    // wavelength dimension is defined.
    if (const AncValue* es = anc.find("Es"))
        axis = std::get_if<Series>(es);
    for (auto it = anc.begin(); !axis && it != anc.end(); ++it)
        axis = std::get_if<Series>(&it->second);
    if (axis) {
        nc::define_dimension(group_id, "wavelength", axis->wavelength.size());
        cf_variable("WAVELENGTH").set(group_id, std::span<const double>(axis->wavelength));
    }
    for (const auto& [name, value] : anc) {
        // For example, "sun_elevation" is written as ANC_SUN_ELEVATION.
        const std::string key = "ANC_" + selkora::ascii_upper(name);
        if (const auto* series = std::get_if<Series>(&value))
            variable_for(key).set(group_id, std::span<const double>(series->values));
        else
            write_value(group_id, key, std::get<MetaValue>(value));
    }
}

bool has_wavelength_dimension(int group_id, int var_id) {
    // Only a variable whose sole dimension is named "wavelength" counts; scalars and
    // multi-dimensional variables do not.
    const auto dimensions = nc::dimension_names(group_id, var_id);
    return dimensions.size() == 1 && dimensions.front() == "wavelength";
}

std::vector<double> wavelengths(int group_id) {
    // Empty when the group has no "wavelength" variable, for example an ancillaries group without
    // series.
    if (const auto var = nc::find_variable(group_id, "wavelength"))
        return nc::read_doubles(group_id, *var);
    return {};
}

// `others` is null for subgroups, whose scalar variables are then dropped; scalars of the products
// group itself become alternative products.
WavelengthTable read_wavelength_table(int group_id, OrderedMap<AltValue>* others) {
    WavelengthTable table;
    table.wavelength = wavelengths(group_id);
    for (const auto& name : nc::variable_names(group_id)) {
        if (name == "wavelength")
            continue;
        const int var = *nc::find_variable(group_id, name);
        if (has_wavelength_dimension(group_id, var))
            table.columns[name] = nc::read_doubles(group_id, var);
        else if (others)
            (*others)[name] = MetaValue(nc::read_first(group_id, var));
    }
    return table;
}

void read_ancillaries(int group_id, OrderedMap<AncValue>& anc) {
    const auto axis = wavelengths(group_id);
    for (const auto& name : nc::variable_names(group_id)) {
        if (std::find(std::begin(RECORD_ANCILLARIES), std::end(RECORD_ANCILLARIES), name) !=
            std::end(RECORD_ANCILLARIES))
            continue;
        const int var = *nc::find_variable(group_id, name);
        if (has_wavelength_dimension(group_id, var))
            anc[name] = Series{axis, nc::read_doubles(group_id, var)};
        else if (name.rfind("datetime", 0) == 0)
            anc[name] = MetaValue(DateTime{get_datetime_from_nc_var(group_id, var)});
        else
            anc[name] = MetaValue(nc::read_first(group_id, var));
    }
}

CorvexProd read_prod(int ncid, const WarningHandler& warn) {
    CorvexProd data(Reference{});
    // The assignment replaces only the ProfileRecord base, so anc, prod, alt and step stay empty
    // for the groups read below.
    static_cast<ProfileRecord&>(data) = read_global_attributes(ncid, ContainerKind::Prod, warn);
    if (const auto ancillaries = nc::find_group(ncid, "ancillaries"))
        read_ancillaries(*ancillaries, data.anc);
    if (const auto products = nc::find_group(ncid, "products")) {
        data.prod = read_wavelength_table(*products, &data.alt);
        // Each subgroup becomes a table in alt under its own name; it replaces a scalar of the
        // same name added by the line above.
        for (const auto& name : nc::group_names(*products))
            data.alt[name] = read_wavelength_table(*nc::find_group(*products, name), nullptr);
    }
    return data;
}

} // namespace

CorvexProd::CorvexProd(Reference reference) {
    ref = std::move(reference);
}

CorvexProd::operator bool() const {
    // meta, flags and step are not considered here; empty() adds meta and flags.
    return !anc.empty() || !prod.empty() || !alt.empty();
}

bool CorvexProd::empty() const {
    for (const auto& [key, value] : meta)
        if (!is_missing(value))
            return false;
    // write_netcdf passes this to place_netcdf; per the header, the result is then an empty path
    // with nothing written.
    return !flags && !static_cast<bool>(*this);
}

void CorvexProd::write_netcdf_file(const fs::path& file) const {
    nc::File out = nc::File::create(file);
    const int ancillaries = write_global_attributes(out.id(), *this);
    write_ancillaries(ancillaries, anc);
    const int products = nc::define_group(out.id(), "products");
    write_wavelength_table(products, prod);
    // A table becomes a subgroup of products, and a single value becomes a P_ variable in
    // products, which is how read_wavelength_table sorts them back.
    for (const auto& [name, value] : alt) {
        if (const auto* table = std::get_if<WavelengthTable>(&value))
            write_wavelength_table(nc::define_group(products, name), *table);
        else
            write_value(products, "P_" + selkora::ascii_upper(name), std::get<MetaValue>(value));
    }
    out.close();
}

fs::path CorvexProd::write_netcdf(const fs::path& path, bool append_deployment_dir) const {
    // The file is written to the temporary path that place_netcdf hands to the callback.
    return place_netcdf(path, ref, append_deployment_dir, empty(),
                        [&](const fs::path& temporary) { write_netcdf_file(temporary); });
}

CorvexProd CorvexProd::from_netcdf(const fs::path& path, const WarningHandler& warn) {
    // The file stays open while read_prod runs and closes when `file` leaves scope.
    nc::File file = nc::File::open(path);
    return read_prod(file.id(), warn);
}

CorvexProd CorvexProd::from_netcdf_memory(std::span<const std::byte> content, std::string_view name,
                                          const WarningHandler& warn) {
    nc::File file = nc::File::open_memory(content, name);
    return read_prod(file.id(), warn);
}

} // namespace corvex
