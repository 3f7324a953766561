#pragma once
// What the USB-HID interface asks of a HID library: hidapi in the program, a fake in tests.
// Every failure is an IoError carrying the library's text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace selkora {

class HidDevice {
public:
    virtual ~HidDevice() = default;
    // Up to `size` bytes of one input report; empty when none came within `timeout_ms`
    // (negative: wait without limit).
    virtual std::string read(std::size_t size, int timeout_ms) = 0;
    // One output report, report number first; the count written.
    virtual std::size_t write(std::string_view report) = 0;
    // The serial number string; empty when the device has none.
    virtual std::string serial_number() = 0;
};

class HidBackend {
public:
    virtual ~HidBackend() = default;
    // The first device with these identifiers, opened.
    virtual std::unique_ptr<HidDevice> open(std::uint16_t vendor_id, std::uint16_t product_id) = 0;
};

std::unique_ptr<HidBackend> make_hidapi_backend();

} // namespace selkora
