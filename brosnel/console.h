#pragma once

#include <string>

namespace brosnel {

// Every console line of Brosnel goes to the unbuffered standard error stream.
void console(const std::string& text);

// Prints text followed by a line feed.
void console_line(const std::string& text);

// Prints text and a line feed, then raises KVSException carrying text.
[[noreturn]] void fail(const std::string& text);

} // namespace brosnel
