/*
 * Sends every message to standard error; fail prints the message and then throws it as a
 * KVSException.
 */
#include "console.h"

#include "kvs_exception.h"

#include <cstdio>

namespace brosnel {

void console(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void console_line(const std::string& text) {
    console(text + "\n");
}

void fail(const std::string& text) {
    console_line(text);
    throw KVSCommon::KVSException(text);
}

} // namespace brosnel
