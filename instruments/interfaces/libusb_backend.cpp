// The USB backend on libusb 1.0.
#include "common/errors.h"
#include "instruments/interfaces/usb_backend.h"

#include <libusb.h>

#include <mutex>

namespace selkora {

namespace {

using Context = std::shared_ptr<libusb_context>;

void check(int result) {
    if (result < 0)
        throw IoError(libusb_strerror(static_cast<libusb_error>(result)));
}

class LibusbDevice : public UsbDevice {
public:
    // Holds the context so that it outlives the handle.
    LibusbDevice(Context context, libusb_device_handle* handle)
        : context_(std::move(context)), handle_(handle) {}
    ~LibusbDevice() override { libusb_close(handle_); }

    bool kernel_driver_active(int interface) override {
        const int result = libusb_kernel_driver_active(handle_, interface);
        check(result);
        return result == 1;
    }
    void detach_kernel_driver(int interface) override {
        check(libusb_detach_kernel_driver(handle_, interface));
    }
    void attach_kernel_driver(int interface) override {
        check(libusb_attach_kernel_driver(handle_, interface));
    }
    void reset() override { check(libusb_reset_device(handle_)); }
    void set_configuration() override {
        libusb_config_descriptor* config = nullptr;
        check(libusb_get_config_descriptor(libusb_get_device(handle_), 0, &config));
        const int value = config->bConfigurationValue;
        libusb_free_config_descriptor(config);
        check(libusb_set_configuration(handle_, value));
    }
    void claim_interface(int interface) override {
        check(libusb_claim_interface(handle_, interface));
    }
    void release_interface(int interface) override {
        check(libusb_release_interface(handle_, interface));
    }
    std::string serial_number() override {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(libusb_get_device(handle_), &descriptor) < 0 ||
            descriptor.iSerialNumber == 0)
            return {};
        unsigned char text[256];
        const int length = libusb_get_string_descriptor_ascii(handle_, descriptor.iSerialNumber,
                                                              text, sizeof text);
        return length < 0 ? std::string() : std::string(reinterpret_cast<char*>(text), length);
    }
    Transfer bulk_read(unsigned char endpoint, std::string& buffer, unsigned timeout_ms) override {
        return transfer(endpoint, reinterpret_cast<unsigned char*>(buffer.data()), buffer.size(),
                        timeout_ms);
    }
    Transfer bulk_write(unsigned char endpoint, std::string_view data,
                        unsigned timeout_ms) override {
        std::string copy(data); // libusb takes a mutable buffer even to send
        return transfer(endpoint, reinterpret_cast<unsigned char*>(copy.data()), copy.size(),
                        timeout_ms);
    }

private:
    Transfer transfer(unsigned char endpoint, unsigned char* bytes, std::size_t length,
                      unsigned timeout_ms) {
        int transferred = 0;
        const int result = libusb_bulk_transfer(handle_, endpoint, bytes, static_cast<int>(length),
                                                &transferred, timeout_ms);
        Transfer outcome{Transfer::End::completed, static_cast<std::size_t>(transferred), {}};
        if (result == LIBUSB_ERROR_TIMEOUT)
            outcome.end = Transfer::End::timed_out;
        else if (result < 0)
            outcome.end = Transfer::End::failed;
        if (result < 0)
            outcome.error = libusb_strerror(static_cast<libusb_error>(result));
        return outcome;
    }

    Context context_;
    libusb_device_handle* handle_;
};

class LibusbBackend : public UsbBackend {
public:
    std::unique_ptr<UsbDevice> find(std::uint16_t vendor_id, std::uint16_t product_id) override {
        const Context context = this->context();
        libusb_device** list = nullptr;
        const ssize_t count = libusb_get_device_list(context.get(), &list);
        check(static_cast<int>(count));
        libusb_device* found = nullptr;
        for (ssize_t i = 0; i < count && !found; ++i) {
            libusb_device_descriptor descriptor{};
            if (libusb_get_device_descriptor(list[i], &descriptor) == 0 &&
                descriptor.idVendor == vendor_id && descriptor.idProduct == product_id)
                found = list[i];
        }
        libusb_device_handle* handle = nullptr;
        const int result = found ? libusb_open(found, &handle) : 0;
        libusb_free_device_list(list, 1);
        check(result);
        return found ? std::make_unique<LibusbDevice>(context, handle) : nullptr;
    }

private:
    // Started on first use, so that building an interface never fails on a machine without USB.
    Context context() {
        std::lock_guard lock(mutex_);
        if (!context_) {
            libusb_context* raw = nullptr;
            check(libusb_init(&raw));
            context_ = Context(raw, libusb_exit);
        }
        return context_;
    }

    std::mutex mutex_;
    Context context_;
};

} // namespace

std::unique_ptr<UsbBackend> make_libusb_backend() {
    return std::make_unique<LibusbBackend>();
}

} // namespace selkora
