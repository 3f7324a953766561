#pragma once
// Cutting an MrdView raw byte stream, fed block by block, into frames with their timestamps
// and unrecognised bytes.
#include "codecs/meridane/instrument.h"

#include <string>
#include <string_view>

namespace meridane {

class MrdViewStream {
public:
    class Handler {
    public:
        virtual ~Handler() = default;
        // Bytes that are not a frame; `header` is set when they are a frame whose terminator
        // did not match.
        virtual void unrecognised(std::string_view bytes,
                                  const std::optional<std::string>& header) = 0;
        // A frame and the 7 timestamp bytes recorded after it.
        virtual void frame(std::string_view frame, const std::string& header,
                           std::string_view timestamp) = 0;
    };

    explicit MrdViewStream(const Instrument& codec) : codec_(codec) {}

    // Appends `block` and hands over everything that is complete. A frame still missing bytes
    // of itself or of its timestamp, and the end of the stream when it may be the beginning of
    // a header, stay for the next block.
    void feed(std::string_view block, Handler& handler);

    // The bytes held back for the next block.
    std::string_view pending() const { return buffer_; }
    void clear() { buffer_.clear(); }

private:
    const Instrument& codec_;
    std::string buffer_;
};

} // namespace meridane
