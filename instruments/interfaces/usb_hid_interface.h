#pragma once
// A USB HID device: input reports read with a time-out, output reports written.
#include "instruments/interfaces/hid_backend.h"
#include "instruments/interfaces/interface.h"
#include "instruments/interfaces/usb_timeout.h"

#include <atomic>
#include <memory>
#include <shared_mutex>

namespace selkora {

class USBHIDInterface : public Interface {
public:
    USBHIDInterface();
    explicit USBHIDInterface(std::unique_ptr<HidBackend> backend);
    ~USBHIDInterface() override;

    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override { return timeout_.seconds(); }
    // Stored as whole milliseconds.
    void set_timeout(std::optional<double> seconds) override { timeout_.set_seconds(seconds); }
    std::string name() const override;

    // vendor_id, product_id: opens the first device with these identifiers.
    void open(const Map& parameters) override;
    void close() override;
    // Up to `size` (default 1) bytes of one input report; empty when none came in time.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    // One report, report number first; returns the count written.
    std::size_t write(std::string_view data) override;

private:
    void require_open() const;

    // Reads and writes hold it shared; open and close hold it alone.
    mutable std::shared_mutex mutex_;
    std::unique_ptr<HidBackend> backend_;
    std::unique_ptr<HidDevice> device_;
    std::string serial_number_;
    std::atomic<bool> open_{false};
    UsbTimeout timeout_{200};
};

} // namespace selkora
