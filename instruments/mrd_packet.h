#pragma once
// MrdPacket: one frame on its way through the Meridane-format drivers, from the bytes found in
// the stream to the calibrated values that the plots and the products log take.
#include "codecs/meridane/values.h"

#include <optional>
#include <string>

namespace selkora {

struct MrdPacket {
    std::string frame;                       // the frame's bytes, header included
    std::optional<std::string> frame_header; // none for bytes that are not a known frame
    meridane::ValueMap values;               // filled by parsing
    meridane::Validity valid = meridane::Validity::NotChecked;
};

} // namespace selkora
