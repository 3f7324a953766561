/*
 * Forwards printf-style and raw output to the wrapped FILE without checking errors; the writer
 * reads any error later through ferror.
 */
#include "cal_file_stream.h"

#include <cstdarg>

namespace brosnel {

void CalFileStream::put(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file_, format, arguments);
    va_end(arguments);
}

void CalFileStream::write(const std::string& text) {
    write(text.data(), text.size());
}

void CalFileStream::write(const char* text, std::size_t length) {
    std::fwrite(text, 1, length, file_);
}

} // namespace brosnel
