#pragma once
// A USB device with bulk endpoints: reads from bulk IN 1, writes to bulk OUT 1 of interface 0.
#include "instruments/interfaces/interface.h"
#include "instruments/interfaces/usb_backend.h"
#include "instruments/interfaces/usb_timeout.h"

#include <atomic>
#include <memory>
#include <shared_mutex>

namespace selkora {

class USBInterface : public Interface {
public:
    static constexpr unsigned char READ_ENDPOINT = 0x81;
    static constexpr unsigned char WRITE_ENDPOINT = 0x01;

    USBInterface();
    explicit USBInterface(std::unique_ptr<UsbBackend> backend);
    ~USBInterface() override;

    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override { return timeout_.seconds(); }
    // Stored as whole milliseconds.
    void set_timeout(std::optional<double> seconds) override { timeout_.set_seconds(seconds); }
    std::string name() const override;

    // vendor_id, product_id: claims interface 0 of the first device with these identifiers,
    // detaching the kernel driver from it on Linux.
    void open(const Map& parameters) override;
    // Releases interface 0 and gives the device back to its kernel driver.
    void close() override;
    // One bulk read of up to `size` (default 1) times 8 bytes: what arrived within the time-out.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    std::size_t write(std::string_view data) override;

private:
    // Detaches, resets, configures and claims; on failure gives the device back as it was.
    void claim(UsbDevice& device);
    void require_open() const;
    unsigned transfer_timeout_ms() const;

    // Transfers hold it shared; open and close hold it alone.
    mutable std::shared_mutex mutex_;
    std::unique_ptr<UsbBackend> backend_;
    std::unique_ptr<UsbDevice> device_;
    std::string serial_number_;
    bool kernel_driver_detached_ = false;
    std::atomic<bool> open_{false};
    UsbTimeout timeout_{200};
};

// The libusb copy a Windows build loads for the process's architecture ("32bit" or "64bit"):
// "x86" or "x64" in the resources folder "libusb". ValueError "Architecture %s not supported."
// for any other.
std::string libusb_copy_folder(std::string_view architecture);

} // namespace selkora
