// The grammar of definition files: keyword lines, field lines and their coefficient lines.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/parser.h"
#include "codecs/meridane/text_codec.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

namespace meridane {
namespace {

using Tokens = std::vector<std::string>;

bool is_space(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

std::string_view strip(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Quotes do not group tokens, so a quoted value that contains whitespace splits into several
// tokens.
Tokens split_tokens(std::string_view text) {
    Tokens tokens;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && is_space(text[i]))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !is_space(text[i]))
            ++i;
        if (i > start)
            tokens.emplace_back(text.substr(start, i - start));
    }
    return tokens;
}

// The token without its first and last character (its quotes).
std::string unquote(std::string_view token) {
    // The end characters are dropped without checking that they are quotes. A token shorter than 2
    // gives an empty string.
    return token.size() >= 2 ? std::string(token.substr(1, token.size() - 2)) : std::string();
}

// Rejects both unparseable text and values outside int, throwing ValueError.
int to_int(std::string_view token) {
    const auto value = selkora::parse_int(token);
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max())
        throw selkora::ValueError("Invalid integer: '" + std::string(token) + "'");
    return static_cast<int>(*value);
}

double to_double(std::string_view token) {
    const auto value = selkora::parse_double(token);
    if (!value)
        throw selkora::ValueError("Invalid number: '" + std::string(token) + "'");
    return *value;
}

bool starts_with(std::string_view text, std::string_view prefix) {
    // Keywords are matched as prefixes, so any line that starts with, for example, "SN" or "RATE"
    // is taken as that keyword even when it is meant as a field line.
    return text.substr(0, prefix.size()) == prefix;
}

const std::string& token_at(const Tokens& tokens, std::size_t i) {
    // A missing token means a line too short for its keyword.
    if (i >= tokens.size())
        throw CalibrationFileError("Cal Incomplete line");
    return tokens[i];
}

bool all_digits(std::string_view text) {
    // An empty string is not all digits, so an empty serial tail falls back to the trailing-digit
    // scan.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c)) != 0;
    });
}

// Reads the lines of one definition into a Parser.
class DefinitionReader {
public:
    // Holds references only: the parser, the stream and the handler must outlive the reader.
    DefinitionReader(Parser& parser, std::istream& in, const WarningHandler& warn)
        : p_(parser), in_(in), warn_(warn) {}

    // Blank and '#' lines are skipped only here. Handlers that read following lines directly from
    // in_ take them as they are.
    void run() {
        std::string raw;
        while (std::getline(in_, raw)) {
            const std::string_view line = strip(raw);
            if (line.empty() || line.front() == '#')
                continue;
            handle_line(line);
        }
    }

private:
    // INSTRUMENT and SN each append their text to frame_header and add their length (token 3) to
    // the header. For example, name "ABC" with length 3 and serial "0042" with length 4 give
    // header "ABC0042" with length 7. TERMINATOR and CRLF lines also declare a field, so they go
    // on to field().
    void handle_line(std::string_view line) {
        const Tokens tokens = split_tokens(line);
        if (starts_with(line, "INSTRUMENT")) {
            p_.instrument = token_at(tokens, 1);
            p_.frame_header += p_.instrument;
            add_header_length(to_int(token_at(tokens, 3)));
        } else if (starts_with(line, "SN")) {
            const std::string& serial = token_at(tokens, 1);
            p_.sn = to_int(serial);
            p_.frame_header += serial;
            add_header_length(to_int(token_at(tokens, 3)));
        } else if (starts_with(line, "VLF_INSTRUMENT")) {
            variable_length_header(tokens);
        } else if (starts_with(line, "FIELD")) {
            p_.field_separator.push_back(resolve_escapes(unquote(token_at(tokens, 2))));
        } else if (starts_with(line, "TERMINATOR")) {
            terminator(tokens);
            field(line);
        } else if (starts_with(line, "CRLF")) {
            set_terminator("\r\n");
            field(line);
        } else if (!property(line, tokens)) {
            field(line);
        }
    }

    // Keyword lines that only set a property of the definition; false for any other line.
    bool property(std::string_view line, const Tokens& tokens) {
        // Returns true after consuming the line and any lines it announces, so handle_line does
        // not read it again as a field.
        if (starts_with(line, "RATE")) {
            p_.frame_rate = to_int(token_at(tokens, 1));
        } else if (starts_with(line, "DATARATE")) {
            p_.baudrate = to_int(token_at(tokens, 1));
        } else if (starts_with(line, "CALTIME")) {
            // Keyed by token 1; the value is a number written in quotes.
            p_.calibration_time[token_at(tokens, 1)] = to_double(unquote(token_at(tokens, 2)));
        } else if (starts_with(line, "CALTEMP") || starts_with(line, "CAL_SPEC_TEMP")) {
            p_.calibration_temperature = to_double(token_at(tokens, 1));
        } else if (starts_with(line, "CAL_DARK_AVER")) {
            p_.calibration_dark_average = to_double(token_at(tokens, 1));
        } else if (starts_with(line, "RSP_SPEC_TEMP")) {
            // The value is kept as text from token 6. The coefficient lines are read and
            // discarded.
            p_.response_temperature = token_at(tokens, 6);
            warn_("RSP_SPEC_TEMP not supported");
            skip_response_lines(tokens);
        } else if (starts_with(line, "RSP_DARK_AVER")) {
            p_.response_dark_average = token_at(tokens, 6);
            warn_("RSP_DARK_AVER not supported");
            skip_response_lines(tokens);
        } else if (starts_with(line, "THERMAL_RESP")) {
            // Always takes the very next physical line, even a blank or '#' line. Every token on
            // it must be a number.
            std::string next;
            std::getline(in_, next);
            for (const auto& token : split_tokens(next))
                p_.thermal_response.push_back(to_double(token));
        } else {
            return false;
        }
        return true;
    }

    // A response line announces its coefficient lines like a field does (the calibration files
    // with thermal characterizations hold one); they are not used, but must not be read as
    // field lines.
    void skip_response_lines(const Tokens& tokens) {
        // Token 5 gives the line count. A missing or non-numeric count skips nothing, and end of
        // file stops the skip without an error.
        const auto count = tokens.size() > 5 ? selkora::parse_int(tokens[5]) : std::nullopt;
        std::string ignored;
        for (std::int64_t i = 0; count && i < *count && std::getline(in_, ignored); ++i) {
        }
    }

    // The header counts toward the whole frame length too, so the field lengths add up to the
    // body.
    void add_header_length(int length) {
        p_.frame_header_length += length;
        p_.frame_length += length;
    }

    // Replaces the header and sets, rather than adds, its length, though the length is still added
    // to the frame length. For a 10-character header, the serial is the tail from index 6 if that
    // tail is all digits, and otherwise the trailing run of digits. For example, "ABCDEF0042"
    // gives instrument "ABCDEF" and serial 42, while "ABCDEFG042" gives "ABCDEFG" and 42.
    void variable_length_header(const Tokens& tokens) {
        p_.variable_frame_length = true;
        p_.frame_header = token_at(tokens, 1);
        const int length = to_int(token_at(tokens, 3));
        p_.frame_header_length = length;
        p_.frame_length += length;
        if (length != 10)
            return;
        const std::string& header = p_.frame_header;
        std::size_t serial_start = std::min<std::size_t>(6, header.size());
        if (!all_digits(std::string_view(header).substr(serial_start))) {
            serial_start = header.size();
            while (serial_start > 0 &&
                   std::isdigit(static_cast<unsigned char>(header[serial_start - 1])))
                --serial_start;
        }
        const std::string serial = header.substr(serial_start);
        // An SN or INSTRUMENT line read earlier wins. A serial too large for int leaves sn unset.
        if (p_.sn == Parser::SN_NOT_SET && !serial.empty())
            if (const auto value = selkora::parse_int(serial);
                value && *value <= std::numeric_limits<int>::max())
                p_.sn = static_cast<int>(*value);
        if (p_.instrument.empty())
            p_.instrument = header.substr(0, serial_start);
    }

    void terminator(const Tokens& tokens) {
        const std::string text = resolve_escapes(unquote(token_at(tokens, 2)));
        // An empty terminator text with a length of 2 means CRLF.
        const bool crlf = text.empty() && to_int(token_at(tokens, 3)) == 2;
        set_terminator(crlf ? std::string("\r\n") : text);
        // In variable-length frames the terminator also ends the last field, so it becomes the
        // final separator.
        if (p_.variable_frame_length)
            p_.field_separator.push_back(*p_.frame_terminator);
    }

    void set_terminator(const std::string& text) {
        p_.frame_terminator = text;
        p_.frame_terminator_bytes = text;
    }

    void field(std::string_view line) {
        // A trailing '#' comment is cut off before counting tokens, and exactly 7 tokens are
        // required.
        const Tokens tokens = split_tokens(line.substr(0, line.find('#')));
        if (tokens.size() != 7)
            throw CalibrationFileError("Cal Incomplete line");
        std::optional<int> length;
        // A fixed frame needs a numeric length, and to_int throws otherwise. A variable frame may
        // leave the length out, for example with a non-numeric token.
        if (!p_.variable_frame_length || selkora::parse_int(tokens[3]))
            length = to_int(tokens[3]);
        const int nlines = to_int(tokens[5]);
        p_.add_field(tokens[0], tokens[1], unquote(tokens[2]), length, tokens[4], tokens[6],
                     coefficient_lines(nlines));
        // Records this field's coefficient line count as the last entry of cal_nlines.
        p_.cal_nlines.back() = nlines;
    }

    // The tokens of the `n` physical lines that follow, as numbers; a file that ends before
    // them is incomplete.
    std::vector<double> coefficient_lines(int n) {
        // A line may hold any number of coefficients. A blank line counts toward n but adds none,
        // and n <= 0 reads nothing.
        std::vector<double> coefficients;
        for (int i = 0; i < n; ++i) {
            std::string next;
            if (!std::getline(in_, next))
                throw CalibrationFileError("Cal Incomplete line");
            for (const auto& token : split_tokens(next))
                coefficients.push_back(to_double(token));
        }
        return coefficients;
    }

    Parser& p_;
    std::istream& in_;
    const WarningHandler& warn_;
};

} // namespace

void Parser::read(const std::filesystem::path& path, const WarningHandler& warn) {
    // Binary mode keeps every byte of each line as it is stored. On failure the message carries
    // the errno text and the path.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    read(in, warn);
}

void Parser::read(std::istream& in, const WarningHandler& warn) {
    // complete() runs only after every line has been read.
    DefinitionReader(*this, in, warn).run();
    complete();
}

} // namespace meridane
