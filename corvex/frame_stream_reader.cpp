// Reading files of assembled frames: telemetry frames, free-fall memory and Selkora's MrdView
// raw logs.
#include "codecs/meridane/mrdview_timestamp.h"
#include "common/errors.h"
#include "corvex/corvex.h"
#include "corvex/recording_files.h"
#include "corvex/table_builder.h"
#include "corvex/timestamps.h"

#include <algorithm>
#include <fstream>
#include <memory>

namespace corvex {
namespace {

constexpr std::size_t HEADER_LENGTH = 10;
constexpr std::size_t TEXT_FIELDS_START = 11;
constexpr std::size_t SEARCH_WINDOW = 65536;

selkora::Map counts(const std::map<std::string, long>& by_key,
                    const std::vector<std::string>& order) {
    selkora::Map map;
    for (const auto& key : order)
        if (const auto it = by_key.find(key); it != by_key.end())
            map[key] = selkora::Value(it->second);
    return map;
}

// How many frames of `definition` that begin with `header` may lie in `text`: the occurrences
// of the header at least one shortest frame apart (a text frame has a separator per field), so
// that a recording of bare headers cannot ask for more rows than its bytes could hold.
std::size_t frames_ahead(std::string_view text, std::string_view header,
                         const meridane::Parser& definition) {
    const auto shortest = static_cast<std::size_t>(std::max(
        {definition.variable_frame_length ? definition.frame_nfields : definition.frame_length,
         static_cast<int>(header.size()), 1}));
    std::size_t count = 0;
    for (std::size_t at = text.find(header); at != std::string_view::npos;
         at = text.find(header, at + shortest))
        ++count;
    return count;
}

// Builders per 10-character header, in order of first valid frame.
class TableSet {
public:
    // `content` is the whole recording, which the frames given to `add` lie in.
    TableSet(std::string_view content, bool with_timestamps)
        : content_(content), with_timestamps_(with_timestamps) {}

    // Decodes `frame` into the table of its header; false when it is not valid.
    bool add(const meridane::Parser& definition, std::string_view frame) {
        if (frame.size() < HEADER_LENGTH)
            return false;
        const std::string header(frame.substr(0, HEADER_LENGTH));
        auto it = builders_.find(header);
        const bool fresh = it == builders_.end();
        if (fresh) {
            it = builders_
                     .emplace(header, std::make_unique<TableBuilder>(definition, with_timestamps_))
                     .first;
            // A table of a whole recording holds hundreds of megabytes of spectra: sized once
            // for every frame of its header ahead, its frames decode straight into one block
            // instead of a block regrown and copied again and again.
            const std::string_view ahead(
                frame.data(),
                static_cast<std::size_t>(content_.data() + content_.size() - frame.data()));
            it->second->reserve(frames_ahead(ahead, header, definition));
        }
        const bool valid = definition.variable_frame_length
                               ? frame.size() >= TEXT_FIELDS_START &&
                                     it->second->append_text(frame.substr(TEXT_FIELDS_START))
                               : it->second->append_binary(frame);
        if (!valid && fresh)
            builders_.erase(it);
        else if (fresh)
            order_.push_back(header);
        if (valid)
            last_ = it->second.get();
        return valid;
    }

    void set_last_time(TimeNs time) {
        if (last_)
            last_->set_last_time(time);
    }

    FrameTables take() {
        FrameTables tables;
        for (const auto& header : order_)
            tables[header] = builders_.at(header)->take();
        return tables;
    }

private:
    std::string_view content_;
    bool with_timestamps_;
    std::map<std::string, std::unique_ptr<TableBuilder>> builders_;
    std::vector<std::string> order_;
    TableBuilder* last_ = nullptr;
};

meridane::Instrument frame_codec(const std::map<std::string, meridane::Parser>& definitions) {
    meridane::Instrument codec;
    for (const auto& [type, definition] : definitions)
        codec.register_parser(definition);
    return codec;
}

} // namespace

Recording Corvex::read_rudics(const std::filesystem::path& path, std::size_t skip_n_bytes,
                              bool mrdview_format) {
    const auto& definitions = shared_telemetry_definition("meridane");
    static const meridane::Instrument codec = frame_codec(definitions);
    const FileContent content = read_whole_file(path);
    std::string_view buffer(content);
    buffer.remove_prefix(std::min(skip_n_bytes, buffer.size()));

    TableSet tables(content, mrdview_format);
    std::map<std::string, long> valid;
    std::map<std::string, long> invalid;
    std::vector<std::string> valid_order;
    std::vector<std::string> invalid_order;
    const auto count = [](std::map<std::string, long>& into, std::vector<std::string>& order,
                          const std::string& key) {
        if (into[key]++ == 0)
            order.push_back(key);
    };
    std::uintmax_t ignored = 0;
    // The search looks at a window of the file, grown only while a frame does not fit in it:
    // a search over the whole rest for every frame would make reading quadratic.
    std::size_t window = SEARCH_WINDOW;
    while (true) {
        const std::string_view view = buffer.substr(0, std::min(window, buffer.size()));
        const bool whole = view.size() == buffer.size();
        const meridane::FrameSearch found = codec.find_frame(view);
        if (found.frame.empty() && found.unrecognised.empty()) {
            if (whole)
                break;
            window *= 2;
            continue;
        }
        window = SEARCH_WINDOW;
        if (!whole && found.frame.empty() && !found.frame_header &&
            found.unrecognised.size() == view.size()) {
            // No header in the window; its last bytes may begin one.
            const std::size_t consumed = view.size() - (codec.max_frame_header_length() - 1);
            ignored += consumed;
            buffer.remove_prefix(consumed);
            continue;
        }
        // The search's rest ends the window (it may be an empty view that points nowhere):
        // what follows it is the rest of the file.
        const auto rest_of_file = [&](std::string_view rest) {
            return buffer.substr(view.size() - rest.size());
        };
        ignored += found.unrecognised.size();
        if (found.frame.empty()) {
            if (found.frame_header)
                count(invalid, invalid_order, *found.frame_header);
            buffer = rest_of_file(found.rest);
            continue;
        }
        const meridane::Parser& definition = definitions.at(*found.frame_header);
        if (!tables.add(definition, found.frame)) {
            // A frame may start inside a damaged one: search again from inside it.
            const std::size_t skip = std::min(TEXT_FIELDS_START, found.frame.size());
            ignored += skip;
            count(invalid, invalid_order, *found.frame_header);
            buffer = std::string_view(found.frame.data() + skip,
                                      static_cast<std::size_t>(buffer.data() + buffer.size() -
                                                               (found.frame.data() + skip)));
            continue;
        }
        count(valid, valid_order, std::string(found.frame.substr(0, HEADER_LENGTH)));
        buffer = rest_of_file(found.rest);
        if (mrdview_format) {
            TimeNs time = NAT;
            if (buffer.size() >= meridane::MRDVIEW_TIMESTAMP_LENGTH) {
                if (const auto millis = meridane::decode_mrdview_timestamp_millis(buffer))
                    time = millis_to_time(*millis);
                buffer.remove_prefix(meridane::MRDVIEW_TIMESTAMP_LENGTH);
            } else {
                buffer = {};
            }
            tables.set_last_time(time);
        }
    }
    // What remains is the start of a frame cut off by the end of the file.
    ignored += buffer.size();

    selkora::Map meta = file_metadata(path, path.filename().string());
    meta["valid_frames"] = counts(valid, valid_order);
    meta["invalid_frames"] = counts(invalid, invalid_order);
    meta["ignored_bytes"] = static_cast<long long>(ignored);
    return {tables.take(), std::move(meta)};
}

Recording Corvex::read_selkora(const std::filesystem::path& path) {
    return read_rudics(path, 0, true);
}

Recording Corvex::read_ffw_internal(const std::filesystem::path& path,
                                    const meridane::WarningHandler& warn) {
    constexpr std::string_view REGISTRATION = "BEGIN\r\n";
    std::string start(REGISTRATION.size(), '\0');
    {
        std::ifstream in(path, std::ios::binary);
        in.read(start.data(), static_cast<std::streamsize>(start.size()));
        start.resize(static_cast<std::size_t>(in.gcount()));
    }
    if (start != REGISTRATION)
        warn("Invalid file registration.");
    return read_rudics(path, REGISTRATION.size());
}

FrameTables Corvex::vectorize_data(const std::map<std::string, meridane::Parser>& definitions,
                                   const std::vector<FrameContainer>& frames,
                                   const std::optional<std::vector<TimeNs>>& external_timestamp) {
    if (external_timestamp && external_timestamp->size() != frames.size())
        throw selkora::IndexError("frames and external_timestamp lists must be the same length.");
    std::map<std::string, std::unique_ptr<TableBuilder>> builders;
    std::vector<std::string> order;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string& header = frames[i].header;
        auto it = builders.find(header);
        if (it == builders.end()) {
            auto definition = definitions.find(header);
            if (definition == definitions.end())
                definition = definitions.find(header.substr(0, 6));
            if (definition == definitions.end())
                throw selkora::ValueError("Missing definition of frame header " + header);
            it = builders
                     .emplace(header, std::make_unique<TableBuilder>(
                                          definition->second, external_timestamp.has_value()))
                     .first;
            order.push_back(header);
        }
        it->second->append_values(frames[i].data);
        if (external_timestamp)
            it->second->set_last_time((*external_timestamp)[i]);
    }
    FrameTables tables;
    for (const auto& header : order)
        tables[header] = builders.at(header)->take();
    return tables;
}

} // namespace corvex
