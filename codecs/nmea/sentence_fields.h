#pragma once
// The sentence types whose fields the NMEA driver reads by name, with each field's name in
// sentence order (the first field after the address is field 0).
#include <string_view>
#include <vector>

namespace nmea {

struct SentenceType {
    std::string_view type; // the last three letters of a five-letter address: GGA, RMC, ...
    std::vector<std::string_view> fields;
    // Whether `latitude` and `longitude` are derived from lat, lat_dir, lon, lon_dir.
    bool has_position;
};

const std::vector<SentenceType>& sentence_types();

} // namespace nmea
