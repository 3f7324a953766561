#pragma once

#include <cstdio>
#include <string>

namespace brosnel {

// printf-style output to one calibration file; every format is a literal of this program.
class CalFileStream {
public:
    explicit CalFileStream(std::FILE* file) : file_(file) {}

#if defined(__GNUC__)
    __attribute__((format(printf, 2, 3)))
#endif
    void
    put(const char* format, ...);

    void write(const std::string& text);
    void write(const char* text, std::size_t length);

private:
    std::FILE* file_;
};

} // namespace brosnel
