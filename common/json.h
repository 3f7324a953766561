#pragma once
// JSON text to and from Value, in the form the configuration file uses.
#include "common/value.h"

#include <string>
#include <string_view>

namespace selkora {

// Parses JSON text; objects keep their member order. With `decode_byte_strings`, every object
// holding a member "__bytes__" becomes the byte string of its "content" (only "ascii" is
// accepted). Throws ValueError on malformed text, saying where and why in plain words
// ("line 1, column 18: expected a name in double quotes").
Value parse_json(std::string_view text, bool decode_byte_strings = true);

// Compact JSON with ", " between members and ": " after keys, non-ASCII escaped as \uXXXX,
// byte strings as {"__bytes__": "ascii", "content": text}, floats in shortest round-trip form.
std::string write_json(const Value& value);

} // namespace selkora
