#pragma once
// What every Corvex product file shares: the profile's identity, metadata, flags and integrity
// words, written as global attributes, root variables and the group "ancillaries", and read
// back from them. Files and groups are netCDF-C ids.
#include "corvex/flags.h"
#include "corvex/meta.h"
#include "corvex/reference.h"
#include "corvex/warnings.h"

#include <optional>
#include <string_view>

namespace corvex {

// The part every container holds: identity, metadata, profile flags and integrity words.
struct ProfileRecord {
    Reference ref;
    Meta meta;
    ProfileFlags flags;
    DataIntegrity integrity;

    // The profile's reference time: meta "datetime_surface" when set, else "datetime_end" when
    // set, else "dt_gps_fix" when present; not-a-time otherwise.
    TimeNs dt() const;
    bool operator==(const ProfileRecord&) const = default;
};

enum class ContainerKind { Data, Prod };

// CorvexData for levels L1A to L1C, CorvexProd for L1D and L2, nullopt otherwise.
std::optional<ContainerKind> container_kind(std::string_view level);

// Global attributes, the root variables (integrity words, profile flags, lat, lon) and the group
// "ancillaries" (returned, netCDF-C id). IoError on a netCDF failure.
int write_global_attributes(int ncid, const ProfileRecord& data);

// The record the attributes describe. Without `kind`, a level neither container holds warns
// "Data level not supported." and fails with that ValueError. Warns "netCDF written with
// software v%s different from executable v%s" on another version. ValueError for an id that
// does not parse; IoError for an attribute or variable of the wrong kind.
ProfileRecord read_global_attributes(int ncid, std::optional<ContainerKind> kind = std::nullopt,
                                     const WarningHandler& warn = log_warning);

// A time variable: NaN gives not-a-time; other numbers are converted with the variable's units
// ("<unit> since <date>") and calendar. ValueError for units or a calendar it cannot read.
TimeNs get_datetime_from_nc_var(int group_id, int var_id);
// The same for every element of a 1-D time variable.
std::vector<TimeNs> get_datetimes_from_nc_var(int group_id, int var_id);

} // namespace corvex
