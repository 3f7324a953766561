/*
 * Wraps the vendor's AduHid DLL as an Interface on Windows. `open` loads the library on first use,
 * resolves its five entry points and opens a device by product id or serial number, keeping the
 * handle. `read` and `write` pass through that handle with the fixed TIMEOUT_MS. One mutex guards
 * the handle, the library and the opened name, so status queries, I/O and `close` may come from
 * different threads. On other platforms Library is empty and `open` always throws, so the handle
 * stays null and `read` and `write` throw at their handle check.
 */
#include "instruments/interfaces/adu_hid_interface.h"

#include "common/errors.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <cstring>

namespace selkora {

#ifdef _WIN32
// The library's functions, loaded from the resources folder "ontrak".
struct USBADUHIDInterface::Library {
    using OpenByProductId = void*(__stdcall*)(int, unsigned);
    using OpenBySerial = void*(__stdcall*)(const char*, unsigned);
    using Close = void(__stdcall*)(void*);
    using Write = int(__stdcall*)(void*, const char*, unsigned long, unsigned long*, unsigned);
    using Read = int(__stdcall*)(void*, char*, unsigned long, unsigned long*, unsigned);

    // Kept so the destructor can free the DLL; the function pointers below are valid only while it
    // stays loaded.
    HMODULE module = nullptr;
    OpenByProductId open_by_product_id = nullptr;
    OpenBySerial open_by_serial = nullptr;
    Close close = nullptr;
    Write write = nullptr;
    Read read = nullptr;

    // Returns nullptr when the DLL or any entry point is missing; the partly filled Library is
    // then destroyed, which frees the module again.
    static std::unique_ptr<Library> load() {
        auto library = std::make_unique<Library>();
        // A process can only load a DLL of its own bitness, so an 8-byte pointer selects the
        // 64-bit build.
        library->module =
            ::LoadLibraryA(sizeof(void*) == 8 ? "ontrak\\AduHid64.dll" : "ontrak\\AduHid.dll");
        if (!library->module)
            return nullptr;
        // Casts GetProcAddress's result to the member's own pointer type, deduced from the
        // reference, and reports whether the name was found.
        const auto find = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                ::GetProcAddress(library->module, name));
            return function != nullptr;
        };
        // Stops at the first missing name; any miss makes the whole library unusable.
        if (!find(library->open_by_product_id, "OpenAduDeviceByProductId") ||
            !find(library->open_by_serial, "OpenAduDeviceBySerialNumber") ||
            !find(library->close, "CloseAduDevice") || !find(library->write, "WriteAduDevice") ||
            !find(library->read, "ReadAduDevice"))
            return nullptr;
        return library;
    }
    ~Library() {
        if (module)
            ::FreeLibrary(module);
    }
};
#else
struct USBADUHIDInterface::Library {};
#endif

USBADUHIDInterface::USBADUHIDInterface() = default;

USBADUHIDInterface::~USBADUHIDInterface() {
    close();
}

bool USBADUHIDInterface::is_open() const {
    std::lock_guard lock(mutex_);
    return handle_ != nullptr;
}

std::string USBADUHIDInterface::name() const {
    std::lock_guard lock(mutex_);
    return handle_ ? "usb-aduhid:" + opened_as_ : "usb-aduhid";
}

void USBADUHIDInterface::open([[maybe_unused]] const Map& parameters) {
#ifndef _WIN32
    throw InterfaceException("USB-ADUHID interface is compatible with Windows only.");
#else
    // Releases an earlier handle before reopening; it must come before the lock because `close`
    // takes the same non-recursive mutex.
    close();
    std::lock_guard lock(mutex_);
    // Loaded once, then kept across close and reopen.
    if (!library_)
        library_ = Library::load();
    if (!library_)
        throw InterfaceException("USB-ADUHID driver not found.");
    const Value* product_id = parameters.find("product_id");
    const Value* serial_number = parameters.find("serial_number");
    void* handle = nullptr;
    std::string id;
    // product_id wins whenever it is present and not null; a product id whose text is 200 gives
    // opened_as_ "pid200", so name() reads "usb-aduhid:pid200".
    if (product_id && !product_id->is_null()) {
        id = product_id->to_text();
        handle = library_->open_by_product_id(static_cast<int>(product_id->as_int()), TIMEOUT_MS);
        opened_as_ = "pid" + id;
    } else if (serial_number && serial_number->is_text()) {
        id = serial_number->as_text();
        handle = library_->open_by_serial(id.c_str(), TIMEOUT_MS);
        opened_as_ = id;
    } else {
        throw InterfaceException(
            "ADUHID.open requires a product_id or a serial_number, none were provided.");
    }
    // Either a null pointer or INVALID_HANDLE_VALUE counts as failure; handle_ then stays null, so
    // name() stays "usb-aduhid" despite opened_as_ being set.
    if (!handle || handle == INVALID_HANDLE_VALUE)
        throw InterfaceException("ADUHID module unable to open device " + id + ".");
    handle_ = handle;
#endif
}

// Harmless when nothing is open or the library never loaded.
void USBADUHIDInterface::close() {
    std::lock_guard lock(mutex_);
#ifdef _WIN32
    if (handle_ && library_)
        library_->close(handle_);
#endif
    handle_ = nullptr;
}

std::string USBADUHIDInterface::read(std::optional<std::size_t> size) {
    // `size` is only checked, not used: nullopt counts as 8, 16 passes, 12 throws; each call still
    // returns at most one reply.
    if (size.value_or(8) % 8 != 0)
        throw InterfaceException("ADUHID module reads in multiple of 8 bytes.");
    std::lock_guard lock(mutex_);
    if (!handle_)
        throw InterfaceException("ADUHID module unable to read, open connection to device first.");
#ifdef _WIN32
    char buffer[8] = {};
    unsigned long count = 0;
    // Asks for 7 bytes into a zeroed 8-byte buffer, so a zero byte always ends the text; a failed
    // or timed-out call (0) yields an empty reply.
    if (library_->read(handle_, buffer, 7, &count, TIMEOUT_MS) == 0)
        return {};
    // Cuts at the first zero byte, at most 7 characters.
    return std::string(buffer, ::strnlen(buffer, 7));
#else
    return {};
#endif
}

std::size_t USBADUHIDInterface::write(std::string_view command) {
    std::lock_guard lock(mutex_);
    if (!handle_)
        throw InterfaceException("ADUHID module unable to write, open connection to device first.");
#ifdef _WIN32
    unsigned long written = 0;
    // A partial write counts as a failure just like a refused one.
    if (library_->write(handle_, command.data(), static_cast<unsigned long>(command.size()),
                        &written, TIMEOUT_MS) == 0 ||
        written != command.size())
        throw InterfaceException("ADUHID module did not take the command " + std::string(command) +
                                 ".");
    return written;
#else
    return command.size();
#endif
}

} // namespace selkora
