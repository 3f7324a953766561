#pragma once
// The data of the Velmar profiling float that carried the instrument, for one profile: its
// times, position, observations per pressure level and position log. Written as the group
// "platform_data" of the product files.
#include "corvex/frame_table.h"
#include "corvex/meta.h"

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace corvex {

// The float's observations per pressure level: columns among p, t, s, sigma and n.
using VelmarObs = OrderedMap<std::vector<double>>;

// The float's position log.
struct VelmarPositions {
    std::vector<TimeNs> timestamp;
    std::vector<double> pressure;
    std::vector<double> buoyancy;
    std::vector<double> speed;
    std::size_t size() const { return timestamp.size(); }
    bool empty() const { return timestamp.empty(); }
    bool operator==(const VelmarPositions&) const = default;
};

// What a parsed float message file offers.
struct VelmarMessage {
    TimeNs dt_gps_fix = NAT;
    double lat = std::nan("");
    double lon = std::nan("");
    VelmarObs obs;
    TimeNs dt_terminated = NAT;
};

// What a parsed float log file offers: its timing map (TimeStartProfile, TimeSurfaceProfile,
// TimeStartCorvexProfile, TimeStopCorvexProfile, ...) and its position table.
struct VelmarLog {
    std::map<std::string, TimeNs> timing;
    VelmarPositions pos;
};

struct VelmarData {
    TimeNs datetime_start = NAT;
    TimeNs datetime_surface = NAT;
    TimeNs datetime_end = NAT;
    TimeNs datetime_crvx_start = NAT;
    TimeNs datetime_crvx_stop = NAT;
    TimeNs datetime_gps_fix = NAT;
    double latitude = std::nan("");
    double longitude = std::nan("");
    VelmarObs obs;
    VelmarPositions pos;

    // Either file may be absent.
    static VelmarData from_files(const std::optional<VelmarMessage>& msg,
                                 const std::optional<VelmarLog>& log);

    // Surface time, GPS fix time, latitude and longitude missing, and no observations.
    bool empty() const;

    // Writes into the netCDF group `group_id` (netCDF-C id); IoError on a library failure.
    void write_netcdf(int group_id) const;
    static VelmarData from_netcdf(int group_id);

    // Equal, with not-a-number equal to itself.
    bool operator==(const VelmarData& other) const;
};

} // namespace corvex
