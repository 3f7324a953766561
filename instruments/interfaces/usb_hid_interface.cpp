/*
 * A USB HID interface that delegates to a HidBackend, the hidapi one by default or another passed
 * in. `open` parses vendor and product ids, opens the matching device and keeps its serial number
 * for `name`. Reads and writes hold `mutex_` shared, `open` and `close` hold it alone. Backend
 * errors are rethrown as InterfaceException.
 */
#include "instruments/interfaces/usb_hid_interface.h"

#include "common/errors.h"
#include "instruments/interfaces/usb_ids.h"

#include <mutex>
#include <stdexcept>

namespace selkora {

USBHIDInterface::USBHIDInterface() : USBHIDInterface(make_hidapi_backend()) {}

USBHIDInterface::USBHIDInterface(std::unique_ptr<HidBackend> backend)
    : backend_(std::move(backend)) {}

USBHIDInterface::~USBHIDInterface() {
    close();
}

std::string USBHIDInterface::name() const {
    std::shared_lock lock(mutex_);
    return device_ ? "usb-hid:" + serial_number_ : "usb-hid";
}

// The ids are parsed before `close`, so bad parameters leave the current device open. `device_` is
// set only after the serial number is read, so any failure leaves the interface closed.
void USBHIDInterface::open(const Map& parameters) {
    const UsbIds ids = read_usb_ids(parameters);
    close();
    std::unique_lock lock(mutex_);
    try {
        std::unique_ptr<HidDevice> device = backend_->open(ids.vendor_id, ids.product_id);
        serial_number_ = device->serial_number();
        device_ = std::move(device);
    } catch (const std::runtime_error& error) {
        throw InterfaceException(error.what());
    }
    open_ = true;
}

void USBHIDInterface::close() {
    std::unique_lock lock(mutex_);
    open_ = false;
    device_.reset(); // closing a HID handle reports no failure
}

std::string USBHIDInterface::read(std::optional<std::size_t> size) {
    std::shared_lock lock(mutex_);
    require_open();
    try {
        // Without a size, one byte is asked for; the wait comes from `timeout_`.
        return device_->read(size.value_or(1), static_cast<int>(timeout_.ms()));
    } catch (const IoError& error) {
        throw InterfaceException(error.what());
    }
}

std::size_t USBHIDInterface::write(std::string_view data) {
    std::shared_lock lock(mutex_);
    require_open();
    try {
        return device_->write(data);
    } catch (const IoError& error) {
        throw InterfaceException(error.what());
    }
}

void USBHIDInterface::require_open() const {
    if (!device_)
        throw InterfaceException("USB HID device is not open.");
}

} // namespace selkora
