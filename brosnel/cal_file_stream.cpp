#include "cal_file_stream.h"

#include <cstdarg>

namespace brosnel {

void CalFileStream::put(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    std::vfprintf(file_, format, arguments);
    va_end(arguments);
}

} // namespace brosnel
