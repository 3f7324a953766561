#pragma once
// The full ASCII frames of SUNA nitrate sensors: the comma-separated fields of each generation
// in order, with their type and their unit and format in the products log.
#include <string>
#include <vector>

namespace suna {

enum class FieldType { text, integer, real };

struct Field {
    std::string name;
    FieldType type;
    std::string unit;
    std::string format;
};

struct FrameLayout {
    std::vector<Field> fields;
    std::size_t n_channels;
    std::size_t channels_start; // index of channel_0 among the fields
};

// SUNA V2: 286 fields with 256 spectrometer channels.
const FrameLayout& suna_v2_layout();
// SUNA V1: 241 fields with 226 spectrometer channels.
const FrameLayout& suna_v1_layout();

// The index of a named field; std::out_of_range when the layout has none.
std::size_t field_index(const FrameLayout& layout, const std::string& name);

} // namespace suna
