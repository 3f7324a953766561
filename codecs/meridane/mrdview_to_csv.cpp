/*
 * Converts a raw MrdView file into one CSV file per frame type of the loaded calibration. `run`
 * resets its counters, then computes and vets every target path before it opens any writer. It
 * reads the file in blocks and feeds them to `stream_`, which calls back through `StreamHandler`
 * into `handle_frame` for each frame. `handle_frame` decodes the timestamp, calibrates the frame
 * through `codec_` and writes a row to the writer keyed by the frame header, with cells in
 * `column_names` order. Writers are closed when `run` ends and discarded if anything in the
 * conversion throws; the destructor closes any that remain and reports close errors as warnings.
 */
#include "codecs/meridane/mrdview_to_csv.h"

#include "codecs/meridane/errors.h"
#include "codecs/meridane/mrdview_timestamp.h"

#include "common/errors.h"
#include "common/utc_time.h"

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>

namespace meridane {
namespace {

// Size of each read from the raw file; a shorter final read is still fed.
constexpr std::size_t BLOCK_SIZE = 1024;

// Formats with a fixed number of decimals, e.g. fixed(1.5, 4) gives "1.5000"; the 400-byte buffer
// holds the longest finite double in fixed form, and "nan" is returned whenever to_chars reports
// an error.
std::string fixed(double value, int decimals) {
    char text[400];
    const auto [end, error] =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return error == std::errc() ? std::string(text, end) : std::string("nan");
}

// Doubles get four decimals, e.g. 3.14159 becomes "3.1416"; every other kind of value uses the
// shared `to_text` form.
std::string auxiliary_text(const FieldValue& value) {
    if (const auto* d = std::get_if<double>(&value))
        return fixed(*d, 4);
    return to_text(value);
}

// Fields that calibration checks but does not report.
bool is_terminator(const Parser& parser, std::size_t i) {
    // Used by `column_names` to leave such fields out of the header row; a field matches by its
    // key or by its type alone.
    return parser.key[i] == "CRLF_TERMINATOR" || parser.type[i] == "TERMINATOR";
}

// The frame header becomes part of a file name: it must not lead elsewhere.
std::filesystem::path csv_path(const std::filesystem::path& raw_path,
                               const std::optional<std::filesystem::path>& out_dir,
                               const std::string& header) {
    // The search string has length 3 so that it includes the NUL byte. Any header holding '/',
    // '\\' or NUL, or equal to "." or "..", is refused before a path is built.
    if (header.find_first_of(std::string("/\\\0", 3)) != std::string::npos || header == "." ||
        header == "..")
        throw CalibrationFileError("Frame header cannot be part of a file name: " + header);
    // Example: raw "/data/run1.raw", header "H1" and no out_dir give "/data/run1_H1.csv"; with
    // out_dir "/out" they give "/out/run1_H1.csv".
    std::filesystem::path path = out_dir ? *out_dir / raw_path.filename() : raw_path;
    path.replace_extension();
    path += "_" + header + ".csv";
    return path;
}

// An existing file is replaced only when it is an earlier conversion: its first line is the
// converter's own header row.
void check_replaceable(const std::filesystem::path& path) {
    // A file that cannot be opened, usually because it does not exist, needs no check. An existing
    // empty file has an empty first line and is refused.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return;
    std::string first_line;
    std::getline(in, first_line);
    if (!first_line.starts_with("TIMESTAMP,"))
        throw selkora::IoError("Refusing to replace " + path.string() +
                               ": it is not a CSV file of this converter (use --out-dir)");
}

} // namespace

// Adapts stream callbacks to the converter: each frame goes to `handle_frame`, and unrecognised
// bytes are dropped silently.
class MrdViewRawToCSV::StreamHandler final : public MrdViewStream::Handler {
public:
    explicit StreamHandler(MrdViewRawToCSV& converter) : converter_(converter) {}
    void unrecognised(std::string_view, const std::optional<std::string>&) override {}
    void frame(std::string_view frame, const std::string& header,
               std::string_view timestamp) override {
        converter_.handle_frame(frame, timestamp, header);
    }

private:
    MrdViewRawToCSV& converter_;
};

// The initialisers follow the order of the member declarations: `warn_` must exist before `codec_`
// receives it, and `codec_` before `stream_` is built on it.
MrdViewRawToCSV::MrdViewRawToCSV(const std::vector<std::filesystem::path>& calibration_paths,
                                 const std::optional<std::filesystem::path>& raw_path,
                                 bool immersed, WarningHandler warn)
    : warn_(std::move(warn)), codec_(calibration_paths, immersed, warn_), stream_(codec_) {
    if (raw_path)
        run(*raw_path);
}

// Never lets a close error escape the destructor; each error becomes a warning, and the remaining
// writers are still closed.
MrdViewRawToCSV::~MrdViewRawToCSV() {
    for (auto& [header, writer] : writers_)
        try {
            writer.close();
        } catch (const std::exception& e) {
            warn_(e.what());
        }
}

// Example: core keys A and B, auxiliary keys X and a CRLF_TERMINATOR give TIMESTAMP,A,B,X.
// Unusable variables get no column.
std::vector<std::string> MrdViewRawToCSV::column_names(const Parser& parser) {
    std::vector<std::string> names{"TIMESTAMP"};
    for (const std::size_t i : parser.core_variables)
        names.push_back(parser.key[i]);
    for (const std::size_t i : parser.auxiliary_variables)
        if (!is_terminator(parser, i))
            names.push_back(parser.key[i]);
    return names;
}

void MrdViewRawToCSV::run(const std::filesystem::path& raw_path,
                          const std::optional<std::filesystem::path>& out_dir) {
    // Each run starts clean: counters, the once-only missing-definition warnings and `stream_` are
    // reset, so nothing fed before this run carries over.
    frames_received_ = 0;
    frames_parsed_ = 0;
    missing_.clear();
    stream_.clear();
    std::ifstream in(raw_path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + raw_path.string());
    // Every target is computed and checked before any writer opens, so a refusal leaves nothing
    // written. Parsers that share a frame header share one target and one writer.
    std::map<std::string, std::filesystem::path> targets;
    for (const auto& parser : codec_.cal()) {
        targets[parser.frame_header] = csv_path(raw_path, out_dir, parser.frame_header);
        check_replaceable(targets[parser.frame_header]);
    }
    try {
        for (const auto& parser : codec_.cal())
            writers_[parser.frame_header].open(targets[parser.frame_header], column_names(parser));
        char block[BLOCK_SIZE];
        // read() is false on a short last block, but gcount() still holds its bytes. Example: 2500
        // bytes are fed as 1024, 1024 and 452; the loop ends when a read yields nothing.
        while (in.read(block, sizeof block) || in.gcount() > 0)
            data_read(std::string_view(block, static_cast<std::size_t>(in.gcount())));
        // End of file also sets failbit, so only badbit marks a real read error.
        if (in.bad())
            throw selkora::IoError("Cannot read " + raw_path.string());
    } catch (...) {
        // A conversion that fails half-way leaves no half-written files behind.
        for (auto& [header, writer] : writers_)
            writer.discard();
        // Cleared so that neither `close_writers` nor the destructor touches a discarded writer.
        writers_.clear();
        throw;
    }
    // Closes and forgets every writer only after the whole file has been fed.
    close_writers();
}

void MrdViewRawToCSV::close_writers() {
    for (auto& [header, writer] : writers_)
        writer.close();
    writers_.clear();
}

// The handler only holds a reference to this converter, so a fresh one for each call costs
// nothing. Frames are written only while `run` has writers open.
void MrdViewRawToCSV::data_read(std::string_view bytes) {
    StreamHandler handler(*this);
    stream_.feed(bytes, handler);
}

void MrdViewRawToCSV::handle_frame(std::string_view frame, std::string_view timestamp,
                                   const std::optional<std::string>& frame_header) {
    // Frames starting with "MRDHDR" are skipped before anything is counted.
    if (frame.starts_with("MRDHDR"))
        return;
    // Counts every frame past the header check, including frames that later fail to parse.
    ++frames_received_;
    const std::optional<double> seconds = decode_mrdview_timestamp(timestamp);
    if (!seconds)
        warn_("Time Impossible, frame likely corrupted.");
    // A row is still written when the timestamp cannot be decoded, with "NaN" as its time.
    const std::string time_text = seconds ? selkora::format_utc_millis(*seconds) : "NaN";
    // Without a header from the stream, the frame's first 10 bytes serve as the header.
    const std::string header = frame_header.value_or(std::string(frame.substr(0, 10)));
    CalibratedFrame parsed;
    try {
        parsed = codec_.parse_frame(frame, header, {true});
    } catch (const FrameHeaderNotFoundError&) {
        // `missing_` makes the warning appear once per unknown header for each run.
        if (missing_.insert(header).second)
            warn_("Missing calibration file for: " + header);
        return;
    } catch (const MeridaneInstrumentError& e) {
        warn_(e.what());
        return;
    } catch (const selkora::ValueError& e) {
        // A malformed number spoils this frame only.
        warn_(e.what());
        return;
    }
    // Only Valid frames count as parsed; Invalid and NotChecked frames are still written.
    if (parsed.second == Validity::Valid)
        ++frames_parsed_;
    const auto writer = writers_.find(header);
    if (writer != writers_.end())
        writer->second.write(row_for(time_text, *codec_.cal().find(header), parsed.first));
}

// Relies on the ValueMap order, core group first. When the parser has core variables, the first
// entry is consumed, and if it is a vector each element is written with 10 decimals. Every later
// entry becomes one auxiliary cell.
std::vector<std::string> MrdViewRawToCSV::row_for(const std::string& timestamp,
                                                  const Parser& parser,
                                                  const ValueMap& values) const {
    std::vector<std::string> row{timestamp};
    auto entry = values.begin();
    if (!parser.core_variables.empty() && entry != values.end()) {
        if (const auto* group = std::get_if<std::vector<double>>(&entry->second))
            for (const double v : *group)
                row.push_back(fixed(v, 10));
        ++entry;
    }
    for (; entry != values.end(); ++entry)
        row.push_back(auxiliary_text(entry->second));
    return row;
}

} // namespace meridane
