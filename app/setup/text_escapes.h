#pragma once
// Terminators and separators are typed as text with backslash escapes ("\r\n", "\t", "\x03")
// and stored as ASCII byte strings. These two conversions are each other's inverse, so an entry
// shown in the update dialog and saved again keeps its bytes.
#include <string>
#include <string_view>

namespace selkora {

// The bytes that `text` spells with the standard escapes: \\ \' \" \a \b \f \n \r \t \v,
// \ooo (octal), \xhh, \uXXXX and \UXXXXXXXX; an unknown escape such as \q stays as typed.
// ValueError when an escape is malformed or a character lies outside ASCII.
std::string bytes_from_escapes(std::string_view text);

// `bytes` as text to show: backslash, tab, LF and CR written as \\ \t \n \r, other control and
// non-ASCII bytes as \xhh, and a blank at either end as \x20 (the form strips surrounding
// blanks, so a blank separator would otherwise be lost on the next save).
std::string escapes_from_bytes(std::string_view bytes);

} // namespace selkora
