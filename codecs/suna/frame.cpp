/*
 * Converts one comma-separated SUNA packet into typed values following a FrameLayout, and tells
 * light frames from dark ones by their header. parse_frame walks the layout fields in order,
 * cutting the packet at commas and converting each piece. A frame short of fields yields only the
 * names it lacks.
 */
#include "codecs/suna/frame.h"

#include "common/number_text.h"

#include <algorithm>
#include <cmath>

namespace suna {
namespace {

selkora::Value convert(std::string_view field, const Field& layout) {
    // An empty field becomes NaN whatever the field type, text included.
    if (field.empty())
        return std::nan("");
    switch (layout.type) {
    case FieldType::text:
        return std::string(field);
    case FieldType::integer:
        if (const auto value = selkora::parse_int(field))
            return *value;
        throw FrameError("Invalid integer in field " + layout.name + ": '" + std::string(field) +
                         "'");
    case FieldType::real:
        if (const auto value = selkora::parse_double(field))
            return *value;
        throw FrameError("Invalid number in field " + layout.name + ": '" + std::string(field) +
                         "'");
    }
    return {};
}

} // namespace

ParsedFrame parse_frame(std::string_view packet, const FrameLayout& layout) {
    if (std::any_of(packet.begin(), packet.end(),
                    [](char c) { return static_cast<unsigned char>(c) > 0x7F; }))
        throw FrameError("Frame holds a byte that is not ASCII");
    ParsedFrame frame;
    frame.values.reserve(layout.fields.size());
    std::size_t start = 0;
    for (const Field& field : layout.fields) {
        // After the last comma, start passes the end: with "a,b" and three fields, the third sees
        // start 4, beyond size 3, and is missing.
        if (start > packet.size()) {
            frame.missing.push_back(field.name);
            continue;
        }
        const std::size_t end = std::min(packet.find(',', start), packet.size());
        frame.values.push_back(convert(packet.substr(start, end - start), field));
        start = end + 1;
    }
    // Values are therefore either complete or empty, never partial.
    if (!frame.missing.empty())
        frame.values.clear();
    return frame;
}

FrameKind frame_kind(std::string_view header) {
    const std::string_view letters = header.size() > 3 ? header.substr(3) : std::string_view();
    // 'L' is tested first, so type letters holding both L and D make a light frame.
    if (letters.find('L') != std::string_view::npos)
        return FrameKind::light;
    if (letters.find('D') != std::string_view::npos)
        return FrameKind::dark;
    return FrameKind::unknown;
}

} // namespace suna
