#pragma once
// The products log: decoded values as comma-separated text, one record per write.
#include "instruments/log_file.h"

namespace selkora {

class Log : public LogFile {
public:
    // Receives each record just written, as the file holds it (line feed included).
    using RecordSink = std::function<void(std::string_view record)>;

    explicit Log(Map& cfg, NewFileSignal signal_new_file = {});

    // Where every record goes once written (the network forwarder); empty: nowhere.
    // Writers that spread their records over several files pass it to each.
    virtual void set_record_sink(RecordSink sink) { record_sink_ = std::move(sink); }

    // One record of `data`. With `file_timestamp`, roll-over and the file name follow it
    // instead of `timestamp` (to keep a products file aligned with its raw file). A value that
    // its format cannot take fails the whole record (ValueError) and writes nothing.
    void write(const List& data, double timestamp,
               std::optional<double> file_timestamp = std::nullopt);

    // The two header lines (names, then units) and one record, as the file holds them; offline
    // conversion writes the same text.
    std::string header_text() const;
    std::string format_record(const List& data, double timestamp) const;

    // A column whose text is already several cells, written as it is: the core group of a
    // frame, one number under the header of each of its channels.
    void set_spread_column(std::size_t column) { spread_column_ = column; }

protected:
    Log(Map& cfg, NewFileSignal signal_new_file, std::string component, std::string file_ext);
    void write_header() override;

private:
    std::optional<std::size_t> spread_column_;
    RecordSink record_sink_;
};

} // namespace selkora
