// Frames of arbitrary bytes through both SUNA layouts and the products-log row text: a frame
// is complete with one value per field, names what it lacks, or raises FrameError.
#include "codecs/suna/frame.h"
#include "common/printf_format.h"

#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view packet(reinterpret_cast<const char*>(data), size);
    for (const suna::FrameLayout* layout : {&suna::suna_v2_layout(), &suna::suna_v1_layout()}) {
        suna::ParsedFrame frame;
        try {
            frame = suna::parse_frame(packet, *layout);
        } catch (const suna::FrameError&) {
            continue;
        }
        if (frame.missing.empty() != (frame.values.size() == layout->fields.size()))
            __builtin_trap();
        std::string row;
        for (std::size_t i = 0; i < frame.values.size(); ++i)
            selkora::PrintfFormat::parse(layout->fields[i].format).append_to(row, frame.values[i]);
        if (!frame.values.empty() && frame.values[0].is_text())
            (void)suna::frame_kind(frame.values[0].as_text());
    }
    return 0;
}
