// Blocks of arbitrary bytes through unpack and calibration with the test instrument's files:
// a block is 40 integers or an UnexpectedPacket, and calibrating what unpacks never fails.
#include "codecs/lisst/lisst_parser.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto fixture = [](const char* name) {
        return std::string(SELKORA_FIXTURES) + "/lisst/" + name;
    };
    static const lisst::LISSTParser parser(fixture("InstrumentData.txt"), fixture("Lisst.ini"),
                                           fixture("ringarea.asc"), fixture("zsc.asc"));
    lisst::Block block;
    try {
        block = parser.unpack_packet(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const lisst::UnexpectedPacket&) {
        return 0;
    }
    (void)parser.calibrate(block);
    (void)lisst::format_counts(block);
    return 0;
}
