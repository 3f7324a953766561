#pragma once
// Cuts the Corvex stream into frames, console replies and stray bytes. A piece starts at a
// match: a registered frame header, the console prompt, or one of the known frame-type
// prefixes. A text frame ends at its CR LF, a fixed-length frame `frame_length` bytes after the
// start of its match, a reply after its status line; the bytes between a piece's end and the
// next match are stray. An unfinished last piece stays in the buffer for the next chunk.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

struct StreamPiece {
    enum class Kind {
        stray,  // bytes outside any frame or reply
        prompt, // `match` is the prompt, `body` the reply text after it
        frame,  // `match` is a header (registered, or a bare frame-type prefix), `body` the rest
    };
    Kind kind;
    std::string_view match;
    std::string_view body;
    bool registered = false; // a frame whose header is registered
};

class StreamSplitter {
public:
    static constexpr std::string_view PROMPT = "Corvex> ";
    static constexpr std::size_t PREFIX_LENGTH = 6;

    // For a frame header (registered, or a bare prefix), the length of its fixed-length frames,
    // or nullopt for text frames.
    using FixedLength = std::function<std::optional<std::size_t>(std::string_view header)>;

    StreamSplitter() = default;
    // Registered headers are all 10 characters ("MRDYLZ1001").
    StreamSplitter(std::vector<std::string> registered_headers, FixedLength fixed_length);

    // Appends the pieces of `buffer` to `pieces` (views into it) and returns how many bytes they
    // used; the rest belongs to a piece not yet whole. Returns 0 when nothing matches.
    std::size_t split(std::string_view buffer, std::vector<StreamPiece>& pieces) const;

private:
    struct Match {
        std::size_t at;
        std::size_t length;
        StreamPiece::Kind kind;
        bool registered;
    };
    std::optional<Match> find_match(std::string_view buffer, std::size_t from) const;
    std::optional<Match> match_at(std::string_view buffer, std::size_t at) const;

    std::vector<std::string> registered_;
    FixedLength fixed_length_;
};

} // namespace selkora
