/*
 * Maps the kind names an entry may use to interface classes. make_interface builds the four
 * configurable kinds. is_of_kind tests an existing object with dynamic_cast, unwrapping ADU
 * framing recursively so the carrier's kind decides.
 */
#include "instruments/interfaces/interface_kinds.h"

#include "common/errors.h"
#include "instruments/interfaces/adu_hid_interface.h"
#include "instruments/interfaces/adu_interface.h"
#include "instruments/interfaces/serial_interface.h"
#include "instruments/interfaces/socket_interface.h"
#include "instruments/interfaces/usb_hid_interface.h"
#include "instruments/interfaces/usb_interface.h"

#include <string>

namespace selkora {

// "usb-aduhid" is not a configurable name even though is_of_kind recognises it.
bool is_interface_kind_name(std::string_view kind) {
    return kind == "serial" || kind == "socket" || kind == "usb-hid" || kind == "usb";
}

bool is_of_kind(const Interface& interface, std::string_view kind) {
    // The ADU framing carries reports over another kind; the connection is that kind's.
    if (const auto* framed = dynamic_cast<const ADUInterface*>(&interface))
        return is_of_kind(framed->inner(), kind);
    // Tested on the concrete object, after unwrapping, so a framed serial port answers "serial",
    // not "usb-aduhid".
    if (kind == "usb-aduhid")
        return dynamic_cast<const USBADUHIDInterface*>(&interface) != nullptr;
    if (kind == "serial")
        return dynamic_cast<const SerialInterface*>(&interface) != nullptr;
    if (kind == "socket")
        return dynamic_cast<const SocketInterface*>(&interface) != nullptr;
    if (kind == "usb-hid")
        return dynamic_cast<const USBHIDInterface*>(&interface) != nullptr;
    if (kind == "usb")
        return dynamic_cast<const USBInterface*>(&interface) != nullptr;
    return false;
}

std::unique_ptr<Interface> make_interface(std::string_view kind) {
    if (kind == "serial")
        return std::make_unique<SerialInterface>();
    if (kind == "socket")
        return std::make_unique<SocketInterface>();
    if (kind == "usb-hid")
        return std::make_unique<USBHIDInterface>();
    if (kind == "usb")
        return std::make_unique<USBInterface>();
    // Reached for any other name, "usb-aduhid" included.
    throw ValueError("Invalid communication interface " + std::string(kind));
}

} // namespace selkora
