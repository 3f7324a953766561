#pragma once
// The contract between an instrument's reader loop and its hardware: `read` returns whatever
// bytes arrive within a short time-out, `write` sends bytes, and `stop` releases a pending read
// from another thread before `close`.
#include "common/value.h"

#include <optional>
#include <string>
#include <string_view>

namespace selkora {

class Interface {
public:
    virtual ~Interface() = default;
    Interface() = default;
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    virtual bool is_open() const = 0;
    // Read time-out in seconds; nullopt means a read blocks until data arrive.
    virtual std::optional<double> timeout() const = 0;
    // Kinds whose time-out is writable override this; the others refuse.
    virtual void set_timeout(std::optional<double> seconds);
    // "com", "com:/dev/ttyUSB0", "socket:5000", "usb", "usb-hid:..."
    virtual std::string name() const = 0;

    // Named parameters per kind: port, baudrate, bytesize, parity, stopbits, timeout (serial);
    // ip, port (socket); vendor_id, product_id (USB kinds). Throws on failure; stays closed.
    virtual void open(const Map& parameters) = 0;
    // Run once on the reader thread after open, before the first read.
    virtual void init() {}
    // Releases a read or write pending on another thread; safe to call at any time.
    virtual void stop() {}
    virtual void close() {}
    // Bytes (as a std::string) read within the time-out; empty when nothing came. `size`
    // as each kind defines it; nullopt asks for the kind's default.
    virtual std::string read(std::optional<std::size_t> size = std::nullopt) = 0;
    // Sends the bytes; returns how many were written.
    virtual std::size_t write(std::string_view data) = 0;
};

} // namespace selkora
