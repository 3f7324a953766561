/*
 * Works out the parameters an instrument interface is opened with. Settings are layered as driver
 * defaults, then the stored `interfaces` value, then command-line overrides. Only the keys that
 * the entry's interface kind reads are then picked out. `serial_defaults` builds the bottom layer
 * from the instrument's optional serial fields.
 */
#include "tools/connection/connection.h"

namespace selkora::tools {

namespace {

// Copies `from_key` of `source` into `target` as `to_key` when present.
void take(const Map& source, const char* from_key, Map& target, const char* to_key) {
    // An absent key is left out of `target`, not set empty.
    if (const Value* v = source.find(from_key))
        target[to_key] = *v;
}

} // namespace

Map open_parameters(const Map& entry, const Value* stored, const Map& overrides,
                    const Map& defaults) {
    // Later layers win: defaults, then stored, then overrides. A stored text value counts as the
    // port name, and a stored value of any other kind adds nothing.
    Map settings = defaults;
    if (stored && stored->is_text())
        settings["port"] = *stored;
    else if (stored && stored->is_map())
        for (const auto& [key, value] : stored->as_map())
            settings[key] = value;
    for (const auto& [key, value] : overrides)
        settings[key] = value;

    const Value* kind = entry.find("interface");
    // A missing or non-text interface is taken as serial.
    const std::string interface = kind && kind->is_text() ? kind->as_text() : "serial";
    Map parameters;
    if (interface == "socket") {
        take(settings, "socket_ip", parameters, "ip");
        take(settings, "socket_port", parameters, "port");
    } else if (interface.starts_with("usb")) {
        take(entry, "vendor_id", parameters, "vendor_id");
        take(entry, "product_id", parameters, "product_id");
    } else {
        // Every kind other than "socket" or "usb…" gets the serial keys.
        for (const char* key : {"port", "baudrate", "bytesize", "parity", "stopbits", "timeout"})
            take(settings, key, parameters, key);
    }
    return parameters;
}

Map serial_defaults(const Instrument& instrument) {
    Map defaults;
    if (instrument.default_serial_baudrate)
        defaults["baudrate"] = *instrument.default_serial_baudrate;
    if (instrument.default_serial_parity)
        defaults["parity"] = *instrument.default_serial_parity;
    if (instrument.default_serial_timeout)
        defaults["timeout"] = *instrument.default_serial_timeout;
    return defaults;
}

} // namespace selkora::tools
