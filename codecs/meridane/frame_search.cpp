// Finding frames in a byte stream and choosing the definition that parses them.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"

namespace meridane {
namespace {

// A null parser means that no header was found.
struct HeaderMatch {
    const Parser* parser = nullptr;
    std::size_t position = 0;
};

// The earliest header in `buffer`; among headers at the same place the one registered first.
// A header at position 0 ends the search at once.
HeaderMatch earliest_header(const DefinitionMap& cal, std::string_view buffer) {
    HeaderMatch best;
    for (const auto& parser : cal) {
        // After a match, later definitions search only the bytes before it. So only a header lying
        // wholly before the match replaces it, and a tie keeps the earlier registration. An empty
        // header matches at 0.
        const std::string_view window = best.parser ? buffer.substr(0, best.position) : buffer;
        const std::size_t position = window.find(parser.frame_header);
        if (position == std::string_view::npos)
            continue;
        best = {&parser, position};
        if (position == 0)
            break;
    }
    return best;
}

// Nothing is consumed: the whole buffer is kept as rest.
FrameSearch wait_for_more(std::string_view buffer) {
    return {{}, std::nullopt, buffer, {}};
}

} // namespace

FrameSearch Instrument::find_frame(std::string_view buffer) const {
    if (buffer.size() < max_frame_header_length_)
        return wait_for_more(buffer);
    const HeaderMatch match = earliest_header(cal_, buffer);
    // With no header anywhere, the whole buffer is unrecognised and rest is empty. The stream
    // reader then keeps back any partial header at its end.
    if (!match.parser)
        return {{}, std::nullopt, {}, buffer};
    const Parser& parser = *match.parser;
    const std::size_t start = match.position;
    const std::string_view before = buffer.substr(0, start);
    if (parser.variable_frame_length) {
        // The terminator follows the header, so the search starts after it; this also keeps an
        // empty terminator from yielding an empty frame.
        const std::size_t end =
            buffer.find(parser.frame_terminator_bytes, start + parser.frame_header.size());
        if (end == std::string_view::npos)
            return wait_for_more(buffer);
        const std::size_t stop = end + parser.frame_terminator_bytes.size();
        return {buffer.substr(start, stop - start), parser.frame_header, buffer.substr(stop),
                before};
    }
    // A negative frame_length counts as 0. For example, a header at 4 with length 20 gives stop
    // 24, so a 23-byte buffer waits for more.
    const std::size_t stop = start + static_cast<std::size_t>(std::max(parser.frame_length, 0));
    if (stop > buffer.size())
        return wait_for_more(buffer);
    const std::string_view frame = buffer.substr(start, stop - start);
    const std::string& terminator = parser.frame_terminator_bytes;
    // With a wrong terminator, no frame is returned but the header is set. Everything up to stop,
    // including the bytes before the header, is reported unrecognised, so the bad frame is skipped
    // whole.
    if (parser.frame_terminator && !frame.ends_with(terminator))
        return {{}, parser.frame_header, buffer.substr(stop), buffer.substr(0, stop)};
    return {frame, parser.frame_header, buffer.substr(stop), before};
}

std::size_t Instrument::partial_header_length(std::string_view bytes) const {
    std::size_t longest = 0;
    for (const auto& parser : cal_) {
        const std::string_view header = parser.frame_header;
        // A whole header would already have been found as a frame, so only proper prefixes count.
        // An empty header gives limit 0. The loop only tries lengths above the best so far. For
        // example, bytes ending in "AB" with header "ABC" give 2.
        const std::size_t limit = std::min(bytes.size(), header.size() - (header.empty() ? 0 : 1));
        for (std::size_t n = limit; n > longest; --n)
            if (bytes.substr(bytes.size() - n) == header.substr(0, n)) {
                longest = n;
                break;
            }
    }
    return longest;
}

const Parser& Instrument::definition_for(std::string_view frame,
                                         const std::optional<std::string>& frame_header) const {
    const Parser* parser = nullptr;
    if (frame_header) {
        parser = cal_.find(*frame_header);
    } else {
        // A definition registered under the frame's first 10 bytes is tried first. Failing that,
        // the first registered header that the frame starts with is used.
        parser = cal_.find(frame.substr(0, 10));
        for (auto it = cal_.begin(); !parser && it != cal_.end(); ++it)
            if (frame.starts_with(it->frame_header))
                parser = &*it;
    }
    if (!parser)
        throw FrameHeaderNotFoundError("Frame header not found or parser missing.");
    return *parser;
}

CalibratedFrame Instrument::parse_frame(std::string_view frame,
                                        const std::optional<std::string>& frame_header,
                                        const CalibrationOptions& options) const {
    const Parser& parser = definition_for(frame, frame_header);
    // The raw values are decoded first, then calibrated with the same definition and the frame
    // itself.
    return calibrate(decode(frame, parser), parser, frame, options.flag_get_auxiliary_variables);
}

} // namespace meridane
