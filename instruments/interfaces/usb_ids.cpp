/*
 * Reads the two USB identifiers from the open parameters and checks that each fits in 16 bits
 * before narrowing it.
 */
#include "instruments/interfaces/usb_ids.h"

#include "common/errors.h"

#include <string>

namespace selkora {

namespace {

std::uint16_t read_id(const Map& parameters, std::string_view key) {
    const std::int64_t id = parameters.at(key).as_int();
    // The range is checked before the cast because 0x10000 would otherwise wrap silently to 0.
    if (id < 0 || id > 0xFFFF)
        throw ValueError("Invalid " + std::string(key) + " " + std::to_string(id) + ".");
    return static_cast<std::uint16_t>(id);
}

} // namespace

UsbIds read_usb_ids(const Map& parameters) {
    return {read_id(parameters, "vendor_id"), read_id(parameters, "product_id")};
}

} // namespace selkora
