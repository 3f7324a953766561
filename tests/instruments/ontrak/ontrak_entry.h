#pragma once
// The configuration entry of an ADU208 on the serial route: a pump on relay 0, a switch valve on
// relay 1, one flow meter on counter 0; no logs.
#include "common/value.h"

#include <string>

inline selkora::Map adu208(const std::string& log_path) {
    using selkora::List;
    return selkora::Map{{"module", "ontrak"},
                        {"model", "ADU208"},
                        {"serial_number", "B01234"},
                        {"interface", "serial"},
                        {"relay0_enabled", true},
                        {"relay0_mode", "Pump"},
                        {"relay1_enabled", true},
                        {"relay1_mode", "Switch"},
                        {"event_counter_channels_enabled", List{std::int64_t{0}}},
                        {"event_counter_k_factors", List{1381}},
                        {"analog_channels_enabled", List{}},
                        {"analog_channels_gains", List{}},
                        {"log_path", log_path},
                        {"log_raw", false},
                        {"log_products", false}};
}
