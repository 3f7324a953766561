#pragma once
// The Corvex console's replies: the echo of the command, reply lines, and a status line
// ("$Ok ..." or "$Error: (n)"). A reply may come in pieces when frames cut it; the assembler
// keeps the echo of an unfinished reply until its status arrives.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

enum class ReplyStatus { none, ok, error };

// The command words: cal, start, stop, get, set, list, dump (any case).
bool begins_with_command_word(std::string_view line);
// "$Ok..." is ok, "$Error: " followed by digits or parentheses is an error (any case).
ReplyStatus status_of(std::string_view line);
// The end of the first status terminator ("$Ok " or "$Error: (n)", then CR LF, any case) in
// `text`, or nullopt.
std::optional<std::size_t> status_terminator_end(std::string_view text);
// The reply cut into lines at CR LF, empty lines dropped. The instrument's log lines ("CMC <-",
// "Start data acquisition", "SpecBrd", "ERROR") are kept only when they hold a command word,
// from its first occurrence on (the last of the command words, in list order, that they hold).
std::vector<std::string> reply_lines(std::string_view response);
bool starts_with_icase(std::string_view text, std::string_view prefix);

struct ConsoleReply {
    std::string command;            // the echo, first line
    std::vector<std::string> lines; // every line, echo and status included
    std::string status;             // last line
};

// A "list" reply: the folder listed and its entry lines.
struct ListingReply {
    std::string path;
    std::vector<std::string> entries;
};
// From lines: echo, "DIR name is PATH", column line, entries..., count line, status. nullopt
// when the second line is not the "DIR name is" line.
std::optional<ListingReply> listing_of(const ConsoleReply& reply);

class ReplyAssembler {
public:
    enum class Outcome {
        empty,     // nothing but blank lines
        pending,   // an echo alone: the status comes in a later piece
        no_status, // a single line that is neither an echo nor the status of a pending echo
        complete,  // `reply` holds a whole reply
    };

    // Reads one piece of console text (after a prompt, or stray bytes between frames).
    Outcome take(std::string_view response, ConsoleReply& reply);
    // The single line of the last no_status outcome.
    const std::string& last_line() const { return last_line_; }
    void forget() { pending_.reset(); }

private:
    std::optional<std::string> pending_;
    std::string last_line_;
};

} // namespace selkora
