#pragma once
// The vendor and product identifiers that both USB kinds open a device by.
#include "common/value.h"

#include <cstdint>

namespace selkora {

struct UsbIds {
    std::uint16_t vendor_id;
    std::uint16_t product_id;
};

// vendor_id and product_id from the open parameters; ValueError when missing or out of range.
UsbIds read_usb_ids(const Map& parameters);

} // namespace selkora
