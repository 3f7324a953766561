#pragma once
// One SUNA frame: its comma-separated fields converted by the layout's types. Fields beyond the
// layout are dropped; an empty field becomes not-a-number.
#include "codecs/suna/frame_layout.h"
#include "common/value.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace suna {

// A field that does not convert, or a byte that is not ASCII.
class FrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ParsedFrame {
    selkora::List values;             // one per layout field when complete
    std::vector<std::string> missing; // the names of the fields the frame lacks
};

ParsedFrame parse_frame(std::string_view packet, const FrameLayout& layout);

enum class FrameKind { light, dark, unknown };
// From the type letters after the header's three-letter prefix: "L" light, else "D" dark.
FrameKind frame_kind(std::string_view header);

} // namespace suna
