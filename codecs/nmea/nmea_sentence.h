#pragma once
// NMEA 0183 sentences: optional blanks, '$' or '!', an address of letters and digits, ',' and
// the fields, optionally '*' and two hexadecimal digits (either case) equal to the XOR of the
// bytes between the start character and '*', optional blanks. Bytes outside printable ASCII
// make a line corrupted.
#include <string_view>
#include <vector>

namespace nmea {

struct Sentence {
    std::string_view address;             // GPGGA, HEHDT, PGRMZ, ...
    std::vector<std::string_view> fields; // views into the parsed line

    // The type code: the last three letters of a five-letter address, else empty.
    std::string_view type() const {
        return address.size() == 5 ? address.substr(2) : std::string_view();
    }
};

// Parses `line` into `sentence` (its field list reused). Returns nullptr on success, else why
// the line is not a sentence.
const char* parse_sentence(std::string_view line, Sentence& sentence);

// Signed degrees from "ddmm.mmmm" (latitude, hemisphere N or S) or "dddmm.mmmm" (longitude,
// E or W); NaN when either text is empty or malformed.
double degrees(std::string_view ddmm, std::string_view hemisphere, bool latitude);

} // namespace nmea
