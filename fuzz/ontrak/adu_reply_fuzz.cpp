// The ADU reply decoding on arbitrary reports: a reply text and a value or none, never more.
#include "instruments/interfaces/adu_interface.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    // Each REPORT_SIZE slice is decoded on its own, the last possibly shorter; a reply text must
    // be shorter than a report, and a value may come only from a non-empty reply.
    for (std::size_t start = 0; start < input.size(); start += selkora::ADUInterface::REPORT_SIZE) {
        const std::string reply =
            selkora::adu_reply_text(input.substr(start, selkora::ADUInterface::REPORT_SIZE));
        if (reply.size() >= selkora::ADUInterface::REPORT_SIZE)
            __builtin_trap();
        const auto value = selkora::adu_reply_value(reply);
        if (value && reply.empty())
            __builtin_trap();
    }
    // Inputs no longer than MAX_COMMAND are encoded as a report, which must be exactly REPORT_SIZE
    // bytes and begin with byte 0x01.
    if (size <= selkora::ADUInterface::MAX_COMMAND) {
        const std::string report = selkora::adu_report(input);
        if (report.size() != selkora::ADUInterface::REPORT_SIZE || report[0] != '\x01')
            __builtin_trap();
    }
    return 0;
}
