// Reading bench recordings: text logs whose "From Corvex" lines carry text frames.
#include "corvex/corvex.h"
#include "corvex/recording_files.h"
#include "corvex/table_builder.h"
#include "corvex/timestamps.h"

#include "common/number_text.h"

#include <date/date.h>

#include <memory>
#include <sstream>

namespace corvex {
namespace {

// Keeps empty parts: "a\t\tb" splits into three parts, and empty text gives one empty part. When
// no separator is left, npos as the length takes the rest.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos)
            return parts;
        start = end + 1;
    }
}

// The line without its line end (LF or CR LF).
std::string_view without_line_end(std::string_view line) {
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    return line;
}

// Parses a compact UTC start time in the %Y%m%dT%H%M%SZ pattern and converts it from seconds to
// nanoseconds. Returns nullopt when the text does not parse.
std::optional<TimeNs> parse_record_start(std::string_view text) {
    std::istringstream in{std::string(text)};
    date::sys_seconds t;
    in >> date::parse("%Y%m%dT%H%M%SZ", t);
    if (in.fail())
        return std::nullopt;
    return static_cast<TimeNs>(t.time_since_epoch().count()) * 1'000'000'000;
}

// The time of day of a line's first field ("13:30:05" and one more character) on the day of
// the recording start.
std::optional<TimeNs> line_time(std::string_view field, TimeNs record_start) {
    if (field.empty())
        return std::nullopt;
    // The last character of the field is dropped before splitting, and each part must lie between
    // 0 and 86400.
    const auto parts = split(field.substr(0, field.size() - 1), ':');
    if (parts.size() != 3)
        return std::nullopt;
    std::int64_t hms[3];
    for (int i = 0; i < 3; ++i) {
        const auto value = selkora::parse_int(parts[static_cast<std::size_t>(i)]);
        if (!value || *value < 0 || *value > 86400)
            return std::nullopt;
        hms[i] = *value;
    }
    constexpr TimeNs DAY = 86400LL * 1'000'000'000;
    // This is midnight of the recording start's UTC day. The double modulo keeps the offset
    // non-negative for times before the epoch.
    const TimeNs midnight = record_start - ((record_start % DAY) + DAY) % DAY;
    // For example, "13:30:05." adds 48605 seconds to that midnight.
    return midnight + ((hms[0] * 60 + hms[1]) * 60 + hms[2]) * 1'000'000'000;
}

} // namespace

// Reads the log line by line. A DateTimeRecordingStarted line sets the start time from its second
// tab field, and the latest such line wins. A "From Corvex" line with exactly three tab fields
// carries a frame in its third field. Frames are grouped by their first ten characters, each group
// with its own timestamped builder. Tables keep the order in which each header first produced a
// row.
Recording Corvex::read_tiller(const std::filesystem::path& path) {
    const auto& definitions = shared_telemetry_definition("meridane");
    const FileContent content = read_whole_file(path);
    std::map<std::string, std::unique_ptr<TableBuilder>> builders;
    std::vector<std::string> order;
    selkora::Map valid;
    long ignored = 0;
    std::optional<TimeNs> record_start;
    for (const std::string_view raw : split(content, '\n')) {
        const std::string_view line = without_line_end(raw);
        if (line.find("DateTimeRecordingStarted") != std::string_view::npos) {
            const auto fields = split(line, '\t');
            if (fields.size() > 1)
                record_start = parse_record_start(fields[1]);
            continue;
        }
        if (line.find("From Corvex") == std::string_view::npos)
            continue;
        const auto fields = split(line, '\t');
        const std::string_view frame = fields.size() == 3 ? fields[2] : std::string_view();
        const auto definition = definitions.find(std::string(frame.substr(0, 6)));
        // Binary frame types cannot come as text: such lines are ignored too.
        const std::optional<TimeNs> time =
            record_start ? line_time(fields[0], *record_start) : std::nullopt;
        // A line is ignored when its frame is shorter than eleven characters, when the frame's
        // first six characters name no definition or a fixed-length one, or when no start time
        // came before it to date the line.
        if (frame.size() < 11 || definition == definitions.end() ||
            !definition->second.variable_frame_length || !time) {
            ++ignored;
            continue;
        }
        const std::string header(frame.substr(0, 10));
        auto it = builders.find(header);
        const bool fresh = it == builders.end();
        if (fresh)
            it = builders.emplace(header, std::make_unique<TableBuilder>(definition->second, true))
                     .first;
        // Character 10 separates the header from the fields. A builder made for this line alone is
        // dropped on failure, so no header appears without rows.
        if (!it->second->append_text(frame.substr(11))) {
            if (fresh)
                builders.erase(it);
            ++ignored;
            continue;
        }
        if (fresh)
            order.push_back(header);
        it->second->set_last_time(*time);
        valid[header] = selkora::Value(valid[header].is_null() ? 1 : valid[header].as_int() + 1);
    }
    FrameTables tables;
    for (const auto& header : order)
        tables[header] = builders.at(header)->take();
    selkora::Map meta = file_metadata(path, path.filename().string());
    meta["record_start"] = record_start ? format_time(*record_start) : selkora::Value();
    meta["valid_frames"] = std::move(valid);
    // This reader counts rejected lines as ignored, so the invalid frame map stays empty.
    meta["invalid_frames"] = selkora::Map{};
    meta["ignored_lines"] = ignored;
    return {std::move(tables), std::move(meta)};
}

} // namespace corvex
