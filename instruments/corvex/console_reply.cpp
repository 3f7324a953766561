/*
 * Parses the console's text: a piece is cut into lines at CR LF, instrument log lines are cut down
 * to their command part or dropped, and lines are told apart as echoes (starting with a command
 * word) or status lines. ReplyAssembler::take holds an echo that came alone and joins it to the
 * later piece carrying its status, so a reply cut by a frame still comes out whole. listing_of
 * reads a complete "list" reply, and status_terminator_end finds where a reply ends in raw stream
 * text.
 */
#include "instruments/corvex/console_reply.h"

#include <array>
#include <cctype>
#include <strings.h>

namespace selkora {
namespace {

constexpr std::array<std::string_view, 7> COMMAND_WORDS = {"cal", "start", "stop", "get",
                                                           "set", "list",  "dump"};
constexpr std::array<std::string_view, 4> LOG_PREFIXES = {"CMC <-", "Start data acquisition",
                                                          "SpecBrd", "ERROR"};

// Case-insensitive linear search; npos when the word is longer than what remains, including when
// `from` lies past the end.
std::size_t find_icase(std::string_view text, std::string_view word, std::size_t from = 0) {
    for (std::size_t i = from; i + word.size() <= text.size(); ++i)
        if (strncasecmp(text.data() + i, word.data(), word.size()) == 0)
            return i;
    return std::string_view::npos;
}

// The first "stop" that is not the end of "DAQstop" or "SLGstop" (instrument log words).
std::size_t find_command_word(std::string_view text, std::string_view word) {
    std::size_t at = find_icase(text, word);
    if (word != "stop")
        return at;
    // Each hit preceded by DAQ or SLG is skipped by searching again one past it; a hit in the
    // first three characters is kept. In "DAQstop stop" the hit at 3 is skipped and 8 is returned.
    while (at != std::string_view::npos && at >= 3 &&
           (starts_with_icase(text.substr(at - 3), "DAQ") ||
            starts_with_icase(text.substr(at - 3), "SLG")))
        at = find_icase(text, word, at + 1);
    return at;
}

// A log line from its command word on, or nullopt when it holds none.
std::optional<std::string_view> command_part_of_log_line(std::string_view line) {
    std::optional<std::size_t> from;
    // `from` is overwritten by every word found, so the last word in list order wins, not the
    // earliest position: "CMC <- get A set B" yields "set B".
    for (std::string_view word : COMMAND_WORDS) {
        const std::size_t at = find_command_word(line, word);
        if (at != std::string_view::npos)
            from = at;
    }
    if (!from)
        return std::nullopt;
    return line.substr(*from);
}

bool is_log_line(std::string_view line) {
    for (std::string_view prefix : LOG_PREFIXES)
        if (line.substr(0, prefix.size()) == prefix)
            return true;
    return false;
}

bool is_error_code(char c) {
    return std::isdigit(static_cast<unsigned char>(c)) || c == '(' || c == ')';
}

} // namespace

bool starts_with_icase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           strncasecmp(text.data(), prefix.data(), prefix.size()) == 0;
}

bool begins_with_command_word(std::string_view line) {
    for (std::string_view word : COMMAND_WORDS)
        if (starts_with_icase(line, word))
            return true;
    return false;
}

ReplyStatus status_of(std::string_view line) {
    if (starts_with_icase(line, "$Ok"))
        return ReplyStatus::ok;
    constexpr std::string_view error = "$Error: ";
    if (starts_with_icase(line, error) && line.size() > error.size() &&
        is_error_code(line[error.size()]))
        return ReplyStatus::error;
    return ReplyStatus::none;
}

// Tries each '$' in turn. "$Ok" needs its trailing space before CR LF, and "$Error: " needs at
// least one digit or parenthesis: "x$Error: (3)\r\n" gives 1 + 8 + 3 + 2 = 14.
std::optional<std::size_t> status_terminator_end(std::string_view text) {
    for (std::size_t at = text.find('$'); at != std::string_view::npos;
         at = text.find('$', at + 1)) {
        const std::string_view rest = text.substr(at);
        if (starts_with_icase(rest, "$Ok \r\n"))
            return at + 6;
        constexpr std::string_view error = "$Error: ";
        if (!starts_with_icase(rest, error))
            continue;
        std::size_t end = error.size();
        while (end < rest.size() && is_error_code(rest[end]))
            ++end;
        if (end > error.size() && rest.substr(end, 2) == "\r\n")
            return at + end + 2;
    }
    return std::nullopt;
}

std::vector<std::string> reply_lines(std::string_view response) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // `start` jumps past the CR LF even for a last line without one, which ends the loop with that
    // line kept.
    while (start < response.size()) {
        std::size_t end = response.find("\r\n", start);
        if (end == std::string_view::npos)
            end = response.size();
        std::string_view line = response.substr(start, end - start);
        start = end + 2;
        if (line.empty())
            continue;
        if (is_log_line(line)) {
            const auto command = command_part_of_log_line(line);
            if (!command)
                continue;
            line = *command;
        }
        lines.emplace_back(line);
    }
    return lines;
}

std::optional<ListingReply> listing_of(const ConsoleReply& reply) {
    constexpr std::string_view dir_line = "DIR name is";
    const auto& lines = reply.lines;
    if (lines.size() < 2 || lines[1].compare(0, dir_line.size(), dir_line) != 0)
        return std::nullopt;
    ListingReply listing;
    // The path is the text after the last space. With six lines (echo, DIR, columns, one entry,
    // count, status) only index 3 is an entry.
    const std::size_t space = lines[1].find_last_of(' ');
    listing.path = lines[1].substr(space + 1);
    // Entries run from the fourth line to the third-last (the count line and the status close).
    for (std::size_t i = 3; i + 2 < lines.size(); ++i)
        listing.entries.push_back(lines[i]);
    return listing;
}

// A lone echo replaces any echo already pending. A lone line that is not the status of a pending
// echo ends as no_status.
ReplyAssembler::Outcome ReplyAssembler::take(std::string_view response, ConsoleReply& reply) {
    std::vector<std::string> lines = reply_lines(response);
    if (lines.empty())
        return Outcome::empty;
    if (lines.size() == 1) {
        if (begins_with_command_word(lines.front())) {
            pending_ = lines.front();
            return Outcome::pending;
        }
        if (status_of(lines.front()) == ReplyStatus::none || !pending_) {
            last_line_ = lines.front();
            return Outcome::no_status;
        }
    }
    // The rest of a reply whose echo came before a frame: its echo is the pending one.
    if (pending_ && !begins_with_command_word(lines.front()))
        lines.insert(lines.begin(), *pending_);
    // The pending echo is cleared on every complete outcome, also when the piece brought its own
    // echo. The last line becomes the status without any check, so "get X" held, then "X 5" and
    // "$Ok" give three lines.
    pending_.reset();
    reply.command = lines.front();
    reply.status = lines.back();
    reply.lines = std::move(lines);
    return Outcome::complete;
}

} // namespace selkora
