#include "instruments/interfaces/usb_interface.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "instruments/interfaces/usb_ids.h"

#include <mutex>
#include <utility>

namespace selkora {

namespace {

#ifdef _WIN32
constexpr bool kWindows = true;
#else
constexpr bool kWindows = false;
#endif
#ifdef __linux__
constexpr bool kLinux = true;
#else
constexpr bool kLinux = false;
#endif

constexpr int kInterface = 0;
// Bytes a bulk read asks for per unit of `size`.
constexpr std::size_t kReadBlock = 8;

// After a failed claim the claim's error is the one worth reporting, so a failure to give the
// device back is only logged.
void give_back_to_kernel(UsbDevice& device) {
    try {
        device.attach_kernel_driver(kInterface);
    } catch (const IoError& error) {
        diag::get("USBInterface")->warn(error.what());
    }
}

std::string process_architecture() {
    return std::to_string(sizeof(void*) * 8) + "bit";
}

} // namespace

std::string libusb_copy_folder(std::string_view architecture) {
    if (architecture == "32bit")
        return "x86";
    if (architecture == "64bit")
        return "x64";
    throw ValueError("Architecture " + std::string(architecture) + " not supported.");
}

USBInterface::USBInterface() : USBInterface(make_libusb_backend()) {}

USBInterface::USBInterface(std::unique_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

USBInterface::~USBInterface() {
    try {
        close();
    } catch (const IoError& error) {
        diag::get("USBInterface")->warn(error.what());
    }
}

std::string USBInterface::name() const {
    std::shared_lock lock(mutex_);
    return device_ ? "usb:" + serial_number_ : "usb";
}

void USBInterface::open(const Map& parameters) {
    const UsbIds ids = read_usb_ids(parameters);
    close();
    std::unique_lock lock(mutex_);
    std::unique_ptr<UsbDevice> device;
    try {
        // A Windows build ships a libusb copy per process architecture under "libusb" in the
        // resources folder; an architecture without one cannot reach USB devices.
        if (kWindows)
            diag::get("USBInterface")
                ->debug("libusb copy " + libusb_copy_folder(process_architecture()));
        device = backend_->find(ids.vendor_id, ids.product_id);
        if (device)
            claim(*device);
    } catch (const std::runtime_error& error) { // IoError or ValueError
        throw InterfaceException(std::string("Try with another USB interface.\n") + error.what());
    }
    if (!device)
        throw InterfaceException("USB device not found. Please ensure it is connected.");
    serial_number_ = device->serial_number();
    device_ = std::move(device);
    open_ = true;
}

void USBInterface::claim(UsbDevice& device) {
    kernel_driver_detached_ = false;
    try {
        if (kLinux && device.kernel_driver_active(kInterface)) {
            device.detach_kernel_driver(kInterface);
            kernel_driver_detached_ = true;
        }
        device.reset();
        device.set_configuration();
        device.claim_interface(kInterface);
    } catch (const IoError&) {
        if (std::exchange(kernel_driver_detached_, false))
            give_back_to_kernel(device);
        throw;
    }
}

void USBInterface::close() {
    std::unique_lock lock(mutex_);
    if (!device_)
        return;
    // The device is given up whatever fails, so the interface always ends closed.
    const std::unique_ptr<UsbDevice> device = std::move(device_);
    const bool reattach = std::exchange(kernel_driver_detached_, false);
    open_ = false;
    try {
        device->release_interface(kInterface);
        if (reattach)
            device->attach_kernel_driver(kInterface);
    } catch (const IoError& error) {
        throw InterfaceException(error.what());
    }
}

std::string USBInterface::read(std::optional<std::size_t> size) {
    std::shared_lock lock(mutex_);
    require_open();
    std::string data(size.value_or(1) * kReadBlock, '\0');
    const Transfer transfer = device_->bulk_read(READ_ENDPOINT, data, transfer_timeout_ms());
    // A time-out only means the instrument sent less than asked: what came is data.
    if (transfer.end == Transfer::End::failed)
        throw InterfaceException(transfer.error);
    data.resize(transfer.count);
    return data;
}

std::size_t USBInterface::write(std::string_view data) {
    std::shared_lock lock(mutex_);
    require_open();
    const Transfer transfer = device_->bulk_write(WRITE_ENDPOINT, data, transfer_timeout_ms());
    // A time-out leaves the command cut short, which the instrument cannot take as sent.
    if (transfer.end != Transfer::End::completed)
        throw InterfaceException(transfer.error);
    return transfer.count;
}

void USBInterface::require_open() const {
    if (!device_)
        throw InterfaceException("USB device is not open.");
}

unsigned USBInterface::transfer_timeout_ms() const {
    const long ms = timeout_.ms();
    // libusb reads a time-out of 0 as no limit; a blocking interface asks for exactly that, and a
    // time-out that rounded to 0 ms waits the shortest time instead.
    if (ms < 0)
        return 0;
    return ms == 0 ? 1 : static_cast<unsigned>(ms);
}

} // namespace selkora
