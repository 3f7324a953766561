#pragma once
// What the USB bulk interface asks of a USB library: libusb in the program, a fake in tests.
// Every failure is an IoError carrying the library's text.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace selkora {

// How a bulk transfer ended, and how many bytes it moved before it did.
struct Transfer {
    enum class End { completed, timed_out, failed };
    End end = End::completed;
    std::size_t count = 0;
    std::string error; // the library's text unless completed
};

class UsbDevice {
public:
    virtual ~UsbDevice() = default;

    virtual bool kernel_driver_active(int interface) = 0;
    virtual void detach_kernel_driver(int interface) = 0;
    virtual void attach_kernel_driver(int interface) = 0;
    virtual void reset() = 0;
    // Selects the device's first configuration.
    virtual void set_configuration() = 0;
    virtual void claim_interface(int interface) = 0;
    virtual void release_interface(int interface) = 0;
    // The serial number string; empty when the device has none or it cannot be read.
    virtual std::string serial_number() = 0;
    // Fills `buffer` from its start within `timeout_ms` (0: no limit).
    virtual Transfer bulk_read(unsigned char endpoint, std::string& buffer,
                               unsigned timeout_ms) = 0;
    virtual Transfer bulk_write(unsigned char endpoint, std::string_view data,
                                unsigned timeout_ms) = 0;
};

class UsbBackend {
public:
    virtual ~UsbBackend() = default;
    // The first attached device with these identifiers, opened; nullptr when none is attached.
    virtual std::unique_ptr<UsbDevice> find(std::uint16_t vendor_id, std::uint16_t product_id) = 0;
};

std::unique_ptr<UsbBackend> make_libusb_backend();

} // namespace selkora
