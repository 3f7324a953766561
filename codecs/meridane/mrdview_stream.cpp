/*
 * Keeps the bytes not yet consumed in buffer_ between calls. feed runs find_frame repeatedly over
 * the rest of the buffer and hands each frame, with the 7 bytes after it, and each run of
 * unrecognised bytes to the handler. It then erases what was consumed. Offsets come from the
 * addresses of the returned views, which point into buffer_, so buffer_ must not change inside the
 * loop.
 */
#include "codecs/meridane/mrdview_stream.h"

#include "codecs/meridane/mrdview_timestamp.h"

namespace meridane {

void MrdViewStream::feed(std::string_view block, Handler& handler) {
    buffer_.append(block);
    const std::string_view all = buffer_;
    std::size_t consumed = 0;
    const auto offset = [&](std::string_view part) {
        return static_cast<std::size_t>(part.data() - all.data());
    };
    while (true) {
        const std::string_view view = all.substr(consumed);
        FrameSearch found = codec_.find_frame(view);
        // Neither a frame nor unrecognised bytes means the search wants more data.
        if (found.frame.empty() && found.unrecognised.empty())
            break;
        if (found.frame.empty() && !found.frame_header && found.rest.empty()) {
            // No header anywhere: the last bytes may be the first part of one.
            const std::size_t keep = codec_.partial_header_length(found.unrecognised);
            handler.unrecognised(found.unrecognised.substr(0, found.unrecognised.size() - keep),
                                 std::nullopt);
            consumed = all.size() - keep;
            break;
        }
        if (!found.unrecognised.empty())
            handler.unrecognised(found.unrecognised,
                                 found.frame.empty() ? found.frame_header : std::nullopt);
        if (found.frame.empty()) {
            consumed = offset(found.rest);
            continue;
        }
        if (found.rest.size() < MRDVIEW_TIMESTAMP_LENGTH) {
            // The frame is whole but its timestamp is not, so the frame is kept from its first
            // byte. Bytes before it were already handed over.
            consumed = offset(found.frame);
            break;
        }
        handler.frame(found.frame, *found.frame_header,
                      found.rest.substr(0, MRDVIEW_TIMESTAMP_LENGTH));
        consumed = offset(found.rest) + MRDVIEW_TIMESTAMP_LENGTH;
    }
    buffer_.erase(0, consumed);
}

} // namespace meridane
