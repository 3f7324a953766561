#pragma once
// The two log writers of the Meridane-format drivers: the MrdView raw file (every byte received,
// each frame or run of unrecognised bytes followed by its 7-byte timestamp) and the products
// files (one CSV file per frame header, opened, named and rotated with the raw file).
#include "codecs/meridane/instrument.h"
#include "common/value.h"
#include "instruments/log.h"
#include "instruments/log_binary.h"
#include "instruments/mrd_packet.h"

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::meridane_log {

// Field keys the frame checks use but that are never shown nor logged as products.
inline const std::vector<std::string> KEYS_TO_IGNORE = {"CRLF_TERMINATOR", "TERMINATOR"};
bool is_ignored_key(std::string_view key);

// A field value as the products log and the panels take it: dates, durations and text as
// text, nothing as null, groups as lists.
Value to_value(const meridane::FieldValue& value);

class RawLogger : public LogBinary {
public:
    static constexpr std::array<const char*, 25> HEADER_KEYS = {
        "CRUISE-ID",   "OPERATOR",   "INVESTIGATOR", "AFFILIATION", "CONTACT",
        "EXPERIMENT",  "LATITUDE",   "LONGITUDE",    "ZONE",        "CLOUD_PERCENT",
        "WAVE_HEIGHT", "WIND_SPEED", "COMMENT",      "DOCUMENT",    "STATION-ID",
        "CAST",        "TIME-STAMP", "MODE",         "TIMETAG",     "DATETAG",
        "TIMETAG2",    "PROFILER",   "REFERENCE",    "PRO-DARK",    "REF-DARK"};
    static constexpr std::size_t HEADER_RECORD_LENGTH = 128;

    explicit RawLogger(Map& cfg, NewFileSignal signal_new_file = {});

    // One entry: the bytes (a frame or unrecognised bytes), then their 7-byte timestamp.
    void write(std::string_view data, double timestamp);
    void write_packet(std::string_view packet, double timestamp) override {
        write(packet, timestamp);
    }

    // The header records of a new file; a COMMENT value is appended to the program's own
    // comment after "; ".
    std::string header_records(const std::map<std::string, std::string>& values = {}) const;
    // Values of the header records of the files opened from now on.
    std::map<std::string, std::string> header_values;

protected:
    void write_header() override;
};

// One products log per frame header, all in the configured folder with the configured prefix
// and the header as file name suffix. Each record is written with the raw log's current file
// timestamp, so that a products file opens, is named and rotates with its raw file.
class ProdLogger : public Log {
public:
    using FileTimestamp = std::function<std::optional<double>()>;
    static constexpr const char* FILE_EXT = "csv";

    // What one frame type logs: the items in field order, the core group (all keys that begin
    // with its name) collapsed into one item.
    struct Columns {
        std::vector<std::string> items;
        std::optional<std::size_t> core_item;
        std::vector<std::string> formats;
    };

    ProdLogger(Map& cfg, const meridane::DefinitionMap& definitions, FileTimestamp file_timestamp,
               NewFileSignal signal_new_file = {});

    // One record of the packet's values in its header's file; a header without a products log
    // writes nothing.
    void write(const MrdPacket& packet, double timestamp);
    void update_cfg(const Map& cfg) override;
    void close() override;
    void flush(double now) override;
    void set_record_sink(RecordSink sink) override;

    static Columns columns(const meridane::Parser& parser);
    // The format of a field that is its own item.
    static std::string field_format(const meridane::Parser& parser, std::size_t field);

protected:
    // The record of one frame, one value per item of `columns`.
    virtual List products_row(const MrdPacket& packet, const Columns& columns) const;

private:
    struct FrameLog {
        std::string header;
        Columns columns;
        std::unique_ptr<Log> log;
    };
    static Map frame_log_cfg(const Map& cfg);

    std::vector<FrameLog> logs_;
    FileTimestamp file_timestamp_;
};

} // namespace selkora::meridane_log
