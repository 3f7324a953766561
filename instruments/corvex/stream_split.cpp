#include "instruments/corvex/stream_split.h"

#include "instruments/corvex/console_reply.h"

#include <algorithm>
#include <array>

namespace selkora {
namespace {

constexpr std::array<std::string_view, 4> FRAME_PREFIXES = {"MRDYLZ", "MRDYDZ", "MRDYCZ", "MRDDI4"};

} // namespace

StreamSplitter::StreamSplitter(std::vector<std::string> registered_headers,
                               FixedLength fixed_length)
    : registered_(std::move(registered_headers)), fixed_length_(std::move(fixed_length)) {}

std::optional<StreamSplitter::Match> StreamSplitter::match_at(std::string_view buffer,
                                                              std::size_t at) const {
    const std::string_view rest = buffer.substr(at);
    for (const std::string& header : registered_)
        if (rest.substr(0, header.size()) == header)
            return Match{at, header.size(), StreamPiece::Kind::frame, true};
    if (rest.substr(0, PROMPT.size()) == PROMPT)
        return Match{at, PROMPT.size(), StreamPiece::Kind::prompt, false};
    for (std::string_view prefix : FRAME_PREFIXES)
        if (rest.substr(0, prefix.size()) == prefix)
            return Match{at, prefix.size(), StreamPiece::Kind::frame, false};
    return std::nullopt;
}

std::optional<StreamSplitter::Match> StreamSplitter::find_match(std::string_view buffer,
                                                                std::size_t from) const {
    // Every match begins with "MRD" or "Corvex> ": look only where one of those begins.
    while (from < buffer.size()) {
        const std::size_t mrd = buffer.find("MRD", from);
        // A prompt counts only before that header: no need to scan past it.
        const std::string_view before =
            mrd == std::string_view::npos ? buffer : buffer.substr(0, mrd);
        const std::size_t prompt = before.find(PROMPT, from);
        const std::size_t at = std::min(mrd, prompt);
        if (at == std::string_view::npos)
            return std::nullopt;
        if (auto match = match_at(buffer, at))
            return match;
        from = at + 1;
    }
    return std::nullopt;
}

std::size_t StreamSplitter::split(std::string_view buffer, std::vector<StreamPiece>& pieces) const {
    std::optional<Match> match = find_match(buffer, 0);
    if (!match)
        return 0;
    if (match->at > 0)
        pieces.push_back({StreamPiece::Kind::stray, {}, buffer.substr(0, match->at)});
    while (match) {
        const std::size_t body_start = match->at + match->length;
        const std::string_view header = buffer.substr(match->at, match->length);
        std::optional<std::size_t> fixed;
        if (match->kind == StreamPiece::Kind::frame && fixed_length_)
            fixed = fixed_length_(header);
        // A fixed-length frame may hold any byte: the next match is looked for after its end.
        const std::size_t search_from =
            fixed ? std::max(body_start, match->at + *fixed) : body_start;
        const std::optional<Match> next = find_match(buffer, search_from);
        const std::size_t region_end = next ? next->at : buffer.size();
        const std::string_view region = buffer.substr(body_start, region_end - body_start);

        std::optional<std::size_t> end; // end of the piece in `buffer`
        if (match->kind == StreamPiece::Kind::prompt) {
            if (starts_with_icase(region, "dump")) {
                // The download takes over the line from here on.
                pieces.push_back({match->kind, header, buffer.substr(body_start)});
                return buffer.size();
            }
            if (const auto status_end = status_terminator_end(region))
                end = body_start + *status_end;
        } else if (fixed) {
            if (match->at + *fixed <= buffer.size())
                end = match->at + *fixed;
        } else if (const std::size_t crlf = region.find("\r\n"); crlf != std::string_view::npos) {
            end = body_start + crlf + 2;
        }
        if (!end) {
            if (!next)
                return match->at; // not whole yet: wait for more bytes
            end = region_end;     // cut short by the next match
        }
        pieces.push_back(
            {match->kind, header, buffer.substr(body_start, *end - body_start), match->registered});
        if (!next)
            return *end; // what follows the last piece waits for the next match
        if (*end < region_end)
            pieces.push_back(
                {StreamPiece::Kind::stray, {}, buffer.substr(*end, region_end - *end)});
        match = next;
    }
    return buffer.size();
}

} // namespace selkora
