// The HID backend on hidapi.
#include "common/errors.h"
#include "instruments/interfaces/hid_backend.h"

#include <QString>

#include <hidapi/hidapi.h>

namespace selkora {

namespace {

// A null wide string, which hidapi may return, becomes empty text.
std::string to_utf8(const wchar_t* text) {
    return text ? QString::fromWCharArray(text).toStdString() : std::string();
}

// The library's reason for the last failure on `device` (nullptr: of opening), or `fallback`.
std::string error_text(hid_device* device, const char* fallback) {
    // With a null device hidapi reports the last init or open error.
    const std::string text = to_utf8(hid_error(device));
    return text.empty() ? fallback : text;
}

class HidapiDevice : public HidDevice {
public:
    explicit HidapiDevice(hid_device* handle) : handle_(handle) {}
    // The device owns the handle and closes it exactly once, here.
    ~HidapiDevice() override { hid_close(handle_); }

    std::string read(std::size_t size, int timeout_ms) override {
        // Sized to the request, then shrunk to the count read; a count of 0 means the time-out
        // passed with no report.
        std::string data(size, '\0');
        const int n = hid_read_timeout(handle_, reinterpret_cast<unsigned char*>(data.data()),
                                       data.size(), timeout_ms);
        if (n < 0)
            throw IoError(error_text(handle_, "read error"));
        data.resize(static_cast<std::size_t>(n));
        return data;
    }
    std::size_t write(std::string_view report) override {
        const int n = hid_write(handle_, reinterpret_cast<const unsigned char*>(report.data()),
                                report.size());
        if (n < 0)
            throw IoError(error_text(handle_, "write error"));
        return static_cast<std::size_t>(n);
    }
    std::string serial_number() override {
        // 256 zeroed characters with only 255 offered to the library, so a terminating zero always
        // remains.
        wchar_t text[256] = {};
        return hid_get_serial_number_string(handle_, text, 255) == 0 ? to_utf8(text)
                                                                     : std::string();
    }

private:
    hid_device* handle_;
};

class HidapiBackend : public HidBackend {
public:
    std::unique_ptr<HidDevice> open(std::uint16_t vendor_id, std::uint16_t product_id) override {
        // Runs on every open; hidapi returns success when it is already initialised.
        if (hid_init() != 0)
            throw IoError(error_text(nullptr, "hid_init failed"));
        // A null serial number opens the first device matching both ids.
        hid_device* handle = hid_open(vendor_id, product_id, nullptr);
        if (!handle)
            throw IoError(error_text(nullptr, "open failed"));
        return std::make_unique<HidapiDevice>(handle);
    }
};

} // namespace

std::unique_ptr<HidBackend> make_hidapi_backend() {
    return std::make_unique<HidapiBackend>();
}

} // namespace selkora
