#pragma once
// An Ontrak ADU module through the vendor's AduHid library, which exists on Windows only
// ("AduHid" or "AduHid64" in the resources folder "ontrak"). Elsewhere `open` fails with a
// message that says so. Replies are the module's text, as the ADU framing gives them.
#include "instruments/interfaces/interface.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace selkora {

class USBADUHIDInterface : public Interface {
public:
    static constexpr unsigned TIMEOUT_MS = 100;

    USBADUHIDInterface();
    ~USBADUHIDInterface() override;

    bool is_open() const override;
    std::optional<double> timeout() const override { return TIMEOUT_MS / 1000.0; }
    // "usb-aduhid" closed; "usb-aduhid:" and the serial number, or "pid" and the product id
    // when opened by product id, open.
    std::string name() const override;

    // product_id (preferred) or serial_number; the vendor id is not passed on, the library
    // serves this vendor's modules only.
    void open(const Map& parameters) override;
    void close() override;
    // One reply (size a multiple of 8); empty when none came.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    std::size_t write(std::string_view command) override;

private:
    struct Library;

    mutable std::mutex mutex_;
    std::unique_ptr<Library> library_;
    void* handle_ = nullptr;
    std::string opened_as_;
};

} // namespace selkora
