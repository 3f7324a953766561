// Modbus RTU response checks on arbitrary bytes: a value or not-implemented error, or the data
// bytes of a frame whose length and CRC hold.
#include "codecs/modbus/modbus_protocol.h"
#include "common/errors.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view response(reinterpret_cast<const char*>(data), size);
    try {
        const std::string payload = modbus::ModbusProtocol().handle_response(response);
        if (payload.size() + 5 != size)
            std::abort();
    } catch (const selkora::ValueError&) {
    } catch (const selkora::NotImplementedError&) {
    }
    return 0;
}
