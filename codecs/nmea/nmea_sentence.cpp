/*
 * Splits NMEA 0183 lines into an address and field views, and turns position fields into signed
 * degrees. parse_sentence first rejects non-printable bytes, then strips blanks, verifies the
 * optional checksum and cuts the fields at commas. The views point into the caller's line, which
 * must outlive the Sentence. degrees reads one field pair, such as a latitude and its hemisphere.
 */
#include "codecs/nmea/nmea_sentence.h"

#include "common/escape_chars.h"

#include <charconv>
#include <cmath>

namespace nmea {
namespace {

bool is_alnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

std::string_view strip_blanks(std::string_view text) {
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    return text;
}

double parse_decimal(std::string_view text) {
    double value = NAN;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

const char* parse_sentence(std::string_view line, Sentence& sentence) {
    for (const char c : line)
        if (c < 0x20 || c > 0x7E)
            return "byte outside printable ASCII";
    line = strip_blanks(line);
    if (line.empty() || (line.front() != '$' && line.front() != '!'))
        return "no start character";
    std::string_view body = line.substr(1);
    // Fields are cut only from the text before '*', so the checksum never becomes a field.
    // Example: "*4a" gives 4 * 16 + 10 = 74, which is compared with the XOR of the body bytes.
    if (const auto star = body.find('*'); star != std::string_view::npos) {
        const std::string_view checksum = body.substr(star + 1);
        body = body.substr(0, star);
        if (checksum.size() != 2)
            return "malformed checksum";
        const int high = selkora::hex_digit_value(checksum[0]);
        const int low = selkora::hex_digit_value(checksum[1]);
        if (high < 0 || low < 0)
            return "malformed checksum";
        unsigned sum = 0;
        for (const char c : body)
            sum ^= static_cast<unsigned char>(c);
        if (sum != static_cast<unsigned>(high * 16 + low))
            return "checksum mismatch";
    }
    const auto comma = body.find(',');
    if (comma == std::string_view::npos || comma == 0)
        return "no address";
    sentence.address = body.substr(0, comma);
    for (const char c : sentence.address)
        if (!is_alnum(c))
            return "malformed address";
    sentence.fields.clear();
    std::size_t start = comma + 1;
    // At least one field is always pushed: "AB," gives one empty field, and a trailing comma
    // always adds an empty last one.
    while (true) {
        const auto end = body.find(',', start);
        if (end == std::string_view::npos) {
            sentence.fields.push_back(body.substr(start));
            break;
        }
        sentence.fields.push_back(body.substr(start, end - start));
        start = end + 1;
    }
    return nullptr;
}

double degrees(std::string_view ddmm, std::string_view hemisphere, bool latitude) {
    // At least one degree digit, two minute digits, a point and at least one decimal.
    const auto point = ddmm.find('.');
    if (point == std::string_view::npos || point < 3 || point + 1 == ddmm.size())
        return NAN;
    for (std::size_t i = 0; i < ddmm.size(); ++i)
        if (i != point && !is_digit(ddmm[i]))
            return NAN;
    // The flag only chooses which hemisphere letters are accepted; the number of degree digits is
    // not checked against it.
    double sign;
    if (hemisphere == (latitude ? "N" : "E"))
        sign = 1;
    else if (hemisphere == (latitude ? "S" : "W"))
        sign = -1;
    else
        return NAN;
    // The two digits before the point are minutes and the rest are degrees: "4807.038" with N
    // gives 48 + 7.038 / 60 = 48.1173.
    const double whole = parse_decimal(ddmm.substr(0, point - 2));
    const double minutes = parse_decimal(ddmm.substr(point - 2));
    return sign * (whole + minutes / 60);
}

} // namespace nmea
