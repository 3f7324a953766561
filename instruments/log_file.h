#pragma once
// What every data log writer shares: its configuration, lazily opened files named after the
// moment they open, roll-over at the UTC day change and after the configured length, and
// syncing so that a crash loses at most the last second of records. Each record reaches its
// file whole or not at all: a write the file system refuses (a full disk) is rolled back to the
// end of the last whole record, so the records that follow once space is freed stay whole.
#include "common/printf_format.h"
#include "common/value.h"

#include <spdlog/logger.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

class LogFile {
public:
    using NewFileSignal = std::function<void()>;

    virtual ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // Applies each key given (filename_prefix, filename_suffix, path, length in minutes,
    // variable_names, variable_units, variable_precision), then resets the name to the template.
    // Virtual, as close and flush are, for writers that spread records over several files.
    virtual void update_cfg(const Map& cfg);
    // With a timestamp: creates `path` when missing and picks a free file name for it; without:
    // sets the display template.
    void set_filename(std::optional<double> timestamp = std::nullopt);
    std::optional<double> get_file_timestamp() const { return file_timestamp_; }
    // Creates the file for `timestamp`, writes the header, emits the new-file signal.
    void open(double timestamp);
    // Closes the open file, if any (emitting the new-file signal); always clears the time stamp.
    virtual void close();
    // Records go to the operating system as they are written; this pushes them to the disk
    // when the last sync is at least a second old (`now` in seconds since 1970).
    virtual void flush(double now);

    bool is_file_open() const { return fd_ >= 0; }
    // One raw record of a packet and its arrival time; raw writers provide it.
    virtual void write_packet(std::string_view packet, double timestamp);
    // "csv", "raw" or "bin": fixed by each writer class.
    const std::string& file_ext() const { return file_ext_; }

    const std::string& filename() const { return filename_; }
    const std::string& filename_prefix() const { return filename_prefix_; }
    const std::string& filename_suffix() const { return filename_suffix_; }
    const std::string& path() const { return path_; }
    double file_length() const { return file_length_; }
    void set_file_length(double seconds) { file_length_ = seconds; }
    const std::vector<std::string>& variable_names() const { return variable_names_; }
    const std::vector<std::string>& variable_units() const { return variable_units_; }
    const std::vector<std::string>& variable_precision() const { return variable_precision_; }

protected:
    // Fills the missing keys of `cfg` with the defaults and writes them back into it.
    LogFile(Map& cfg, NewFileSignal signal_new_file, std::string component, std::string file_ext);

    virtual void write_header() {}
    // Opens a new file when none is open, the UTC day changed, or the file is `file_length` old.
    void roll_over_if_needed(double timestamp);
    // Appends one whole record (or header) to the open file. IoError when the file system
    // refuses any of it; the file then ends after the last whole record again.
    void write_bytes(std::string_view bytes);
    // The formats of `variable_precision`, parsed once; an invalid one fails each record.
    const std::vector<std::optional<PrintfFormat>>& precision_formats() const { return formats_; }
    spdlog::logger& log() const { return *log_; }

private:
    std::string stamped_name(const std::string& stamp, std::optional<int> counter) const;

    std::shared_ptr<spdlog::logger> log_;
    std::string file_ext_;
    NewFileSignal signal_new_file_;
    std::string filename_prefix_ = "Selkora";
    std::string filename_suffix_;
    std::string path_;
    double file_length_ = 3600;
    std::string filename_;
    std::vector<std::string> variable_names_, variable_units_, variable_precision_;
    std::vector<std::optional<PrintfFormat>> formats_;
    void close_file();
    int fd_ = -1;
    std::uint64_t whole_size_ = 0; // bytes of whole records in the open file
    std::optional<double> file_timestamp_;
    double last_sync_ = 0;
    bool unsynced_ = false;
};

} // namespace selkora
