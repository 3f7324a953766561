/*
 * Divides by 1024 until the magnitude drops below 1024, then prints one decimal with the matching
 * prefix.
 */
#include "corvex/figure/size_text.h"

#include <cmath>
#include <cstdio>

namespace corvex::figure {

std::string sizeof_fmt(double num, std::string_view suffix) {
    char buf[64];
    for (const char* unit : {"", "K", "M", "G", "T", "P", "E", "Z"}) {
        if (std::abs(num) < 1024.0) {
            std::snprintf(buf, sizeof buf, "%3.1f %s", num, unit);
            return buf + std::string(suffix);
        }
        num /= 1024.0;
    }
    // Past Z the value has been divided eight times and is written as Y however large it still is.
    std::snprintf(buf, sizeof buf, "%.1f Y", num);
    return buf + std::string(suffix);
}

} // namespace corvex::figure
