/*
 * Formats head serials and finds a head's light and dark frame-table headers among the recorded
 * ones. A header matches when it is exactly ten characters: "MRD", X or Y, the kind letter, "Z",
 * then the four-digit serial. get_frame_headers keeps the first match of each kind in input order.
 */
#include "calibrate/heads.h"

#include "common/errors.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace calibration {
namespace {

bool is_head_header(std::string_view header, char kind, std::string_view serial) {
    // "MRDXLZ0012" matches kind L and serial "0012"; a serial of more than four digits never
    // matches because the length is fixed at ten.
    return header.size() == 10 && header.substr(0, 3) == "MRD" &&
           (header[3] == 'X' || header[3] == 'Y') && header[4] == kind && header[5] == 'Z' &&
           header.substr(6) == serial;
}

} // namespace

std::string head_side_name(std::string_view key) {
    for (const auto& [side_key, name] : head_side_format)
        if (side_key == key)
            return std::string(name);
    throw selkora::ValueError("Unknown head side '" + std::string(key) + "' (PRT or SBD)");
}

std::string four_digits(long serial) {
    char text[32];
    std::snprintf(text, sizeof text, "%04ld", serial);
    return text;
}

std::string head_serials(std::span<const std::string> headers) {
    std::vector<std::string_view> heads;
    for (const std::string& header : headers) {
        const std::string_view head =
            std::string_view(header).substr(header.size() < 4 ? 0 : header.size() - 4);
        if (std::find(heads.begin(), heads.end(), head) == heads.end())
            heads.push_back(head);
    }
    std::string joined;
    for (const std::string_view head : heads)
        joined.append(joined.empty() ? "" : ", ").append(head);
    return joined;
}

std::array<std::string, 2> get_frame_headers(std::span<const std::string> headers, int sn) {
    const std::string serial = four_digits(sn);
    std::array<std::string, 2> found;
    const std::pair<char, const char*> kinds[] = {{'L', "light"}, {'D', "dark"}};
    for (std::size_t k = 0; k < 2; ++k) {
        for (const std::string& header : headers)
            if (is_head_header(header, kinds[k].first, serial)) {
                found[k] = header;
                break;
            }
        // Light is searched first, so when both kinds are absent only the missing light frames are
        // reported.
        if (found[k].empty())
            throw selkora::ValueError(std::string("No ") + kinds[k].second +
                                      " frames for requested head " + serial + ". ");
    }
    return found;
}

} // namespace calibration
