// Reading a whole MrdView raw file into decoded frames and counts.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/mrdview_stream.h"
#include "codecs/meridane/mrdview_timestamp.h"

#include "common/errors.h"
#include "common/file_times.h"

#include <cerrno>
#include <cstring>
#include <fstream>

namespace meridane {
namespace {

constexpr std::size_t BLOCK_SIZE = 32768;

// Turns stream events into kept frames and counts them in the metadata it is given. The metadata
// and the options are held by reference, so both must outlive the collector.
class FrameCollector final : public MrdViewStream::Handler {
public:
    FrameCollector(const Instrument& codec, const CalibrationOptions& options,
                   MrdViewMetadata& meta)
        : codec_(codec), options_(options), meta_(meta) {}

    void unrecognised(std::string_view bytes, const std::optional<std::string>& header) override {
        // Bytes starting with MRDHDR only set the flag; none of them are added to ignored_bytes.
        if (bytes.starts_with("MRDHDR")) {
            meta_.mrdhdr_present = true;
            return;
        }
        meta_.ignored_bytes += bytes.size();
        // A header here means that a frame was rejected for its terminator, so it also counts as
        // invalid for that header.
        if (header)
            ++meta_.invalid_frames[*header];
    }

    void frame(std::string_view frame, const std::string& header,
               std::string_view timestamp) override {
        FrameContainer container{
            header, {}, decode_mrdview_timestamp(timestamp), Validity::NotChecked};
        // An impossible timestamp is warned about and counted, but the frame is still parsed and
        // can be kept with no timestamp.
        if (!container.timestamp) {
            codec_.warning_handler()("Time Impossible, frame likely corrupted.");
            ++meta_.invalid_timestamps;
        }
        // Only these two error types are caught; any other exception ends the read.
        try {
            auto [values, valid] = codec_.parse_frame(frame, header, options_);
            container.data = std::move(values);
            container.valid = valid;
        } catch (const MeridaneInstrumentError& e) {
            reject(header, e.what());
            return;
        } catch (const selkora::ValueError& e) {
            reject(header, e.what());
            return;
        }
        // Invalid frames are counted but not kept; a frame with any other validity is kept.
        if (container.valid == Validity::Invalid) {
            ++meta_.invalid_frames[header];
            return;
        }
        ++meta_.valid_frames[header];
        frames.push_back(std::move(container));
    }

    std::vector<FrameContainer> frames;

private:
    // A frame that cannot be decoded counts as invalid; the rest of the file is still read.
    void reject(const std::string& header, const char* reason) {
        codec_.warning_handler()(reason);
        ++meta_.invalid_frames[header];
    }

    const Instrument& codec_;
    const CalibrationOptions& options_;
    MrdViewMetadata& meta_;
};

} // namespace

std::pair<std::vector<FrameContainer>, MrdViewMetadata>
Instrument::read_mrdview(const std::filesystem::path& path,
                         const CalibrationOptions& options) const {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    MrdViewMetadata meta;
    meta.file_name = path.filename().string();
    // These calls report a failure by throwing, after the file has already opened.
    meta.file_size = std::filesystem::file_size(path);
    const selkora::FileTimes times = selkora::file_times(path);
    meta.file_created = times.created;
    meta.file_modified = times.modified;
    FrameCollector collector(*this, options, meta);
    MrdViewStream stream(*this);
    std::string block(BLOCK_SIZE, '\0');
    // The last short read fails, but its gcount is still above 0, so it is fed too. The loop ends
    // when a read yields nothing. For example, 70000 bytes are fed as 32768, 32768 and 4464.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0)
        stream.feed(std::string_view(block.data(), static_cast<std::size_t>(in.gcount())),
                    collector);
    // What is left is a partial header or a frame without its whole timestamp.
    meta.ignored_bytes += stream.pending().size();
    return {std::move(collector.frames), std::move(meta)};
}

} // namespace meridane
