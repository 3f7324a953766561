/*
 * Implements the writer that every data log shares. The constructor fills in missing defaults and
 * applies them through update_cfg. open picks a free stamped name and writes the header.
 * roll_over_if_needed closes and reopens the file before a record that belongs in a new one.
 * write_bytes keeps whole_size_ at the end of the last whole record, so a refused write can be cut
 * back to it. flush syncs only when something was written since the last sync and a second has
 * passed.
 */
#include "instruments/log_file.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace selkora {

namespace fs = std::filesystem;

namespace {

// Reads errno at the moment of the call, so it must run before any other call that could change
// errno.
std::string errno_text() {
    return std::strerror(errno);
}

} // namespace

LogFile::LogFile(Map& cfg, NewFileSignal signal_new_file, std::string component,
                 std::string file_ext)
    : log_(diag::get(component)), file_ext_(std::move(file_ext)),
      signal_new_file_(std::move(signal_new_file)) {
    // These are filled into the caller's own map only where a key is absent. "length" is in
    // minutes, so the default of 60 gives files of 3600 seconds.
    const std::pair<const char*, Value> defaults[] = {{"filename_prefix", "Selkora"},
                                                      {"filename_suffix", ""},
                                                      {"path", ""},
                                                      {"length", 60},
                                                      {"variable_names", List{}},
                                                      {"variable_units", List{}},
                                                      {"variable_precision", List{}}};
    for (const auto& [key, value] : defaults)
        if (!cfg.contains(key))
            cfg[key] = value;
    // The qualified call runs the base version; a derived override would not be reached from this
    // constructor in any case.
    LogFile::update_cfg(cfg);
}

LogFile::~LogFile() {
    close_file();
}

// Resetting whole_size_ with the descriptor makes the next file count its bytes from zero.
void LogFile::close_file() {
    if (fd_ < 0)
        return;
    ::close(fd_);
    fd_ = -1;
    whole_size_ = 0;
}

void LogFile::update_cfg(const Map& cfg) {
    log_->debug("Update configuration");
    if (const Value* v = cfg.find("filename_prefix"))
        filename_prefix_ = v->as_text();
    if (const Value* v = cfg.find("filename_suffix"))
        filename_suffix_ = v->as_text();
    if (const Value* v = cfg.find("path"))
        path_ = v->as_text();
    // Converts minutes to seconds: a length of 15 gives a file_length_ of 900.
    if (const Value* v = cfg.find("length"))
        file_length_ = v->as_double() * 60;
    if (const Value* v = cfg.find("variable_names"))
        variable_names_ = to_text_list(*v);
    if (const Value* v = cfg.find("variable_units"))
        variable_units_ = to_text_list(*v);
    // formats_ holds one entry per precision text, in the same order, so entry i matches variable
    // i. A text that fails to parse leaves nullopt in its place instead of shifting the entries
    // after it.
    if (const Value* v = cfg.find("variable_precision")) {
        variable_precision_ = to_text_list(*v);
        formats_.clear();
        for (const auto& text : variable_precision_) {
            try {
                formats_.push_back(PrintfFormat::parse(text));
            } catch (const ValueError&) {
                formats_.push_back(std::nullopt);
            }
        }
    }
    // Puts the displayed name back to the template, so a changed prefix or suffix shows before the
    // next file opens.
    set_filename();
}

// With prefix "Selkora", counter 2, suffix "a" and extension "csv", the result is
// "Selkora_<stamp>_2_a.csv". The counter comes before the suffix.
std::string LogFile::stamped_name(const std::string& stamp, std::optional<int> counter) const {
    std::string name = filename_prefix_ + "_" + stamp;
    if (counter)
        name += "_" + std::to_string(*counter);
    if (!filename_suffix_.empty())
        name += "_" + filename_suffix_;
    return name + "." + file_ext();
}

void LogFile::set_filename(std::optional<double> timestamp) {
    if (!timestamp) {
        filename_ = stamped_name("<date>_<time>", std::nullopt);
        return;
    }
    std::error_code error;
    // Only a non-empty path is created; an empty path leaves the file name relative to the working
    // directory.
    if (!path_.empty() && !fs::is_directory(path_)) {
        fs::create_directories(path_, error);
        if (error)
            throw IoError("Unable to create directory " + path_ + ": " + error.message());
    }
    const std::string stamp = format_utc(*timestamp, "%Y%m%d_%H%M%S");
    std::string name = stamped_name(stamp, std::nullopt);
    // When the plain stamped name is taken, counters 0, 1, 2 and so on are tried until a name is
    // free, so two files opened in the same second do not overwrite each other.
    for (int k = 0; fs::exists(fs::path(path_) / name); ++k)
        name = stamped_name(stamp, k);
    filename_ = name;
}

void LogFile::open(double timestamp) {
    set_filename(timestamp);
    const fs::path file_path = fs::path(path_) / filename_;
    const int fd = ::open(file_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        // Taken before set_filename, so the reported reason is the open's own errno.
        const std::string reason = errno_text();
        // Resets the name so the display does not show a file that was never created.
        set_filename();
        throw IoError("Unable to open file " + file_path.string() + ": " + reason);
    }
    fd_ = fd;
    // Header bytes count as whole once written, so a later failed record is cut back to just after
    // the header.
    whole_size_ = 0;
    try {
        write_header();
    } catch (...) {
        // A file without its whole header is no log: it goes, and the next record tries again.
        close_file();
        std::error_code ignored;
        fs::remove(file_path, ignored);
        set_filename();
        throw;
    }
    log_->info("Open file {}", file_path.string());
    // These are set only after the header succeeded. A failed open therefore leaves no file time,
    // and the next record retries through roll_over_if_needed.
    file_timestamp_ = timestamp;
    last_sync_ = timestamp;
    if (signal_new_file_)
        signal_new_file_();
}

void LogFile::close() {
    if (fd_ >= 0) {
        close_file();
        log_->debug("Close file {}", (fs::path(path_) / filename_).string());
        set_filename();
        if (signal_new_file_)
            signal_new_file_();
    }
    file_timestamp_.reset();
}

void LogFile::flush(double now) {
    // Does nothing with no file open, with nothing written since the last sync, or within a second
    // of it. With the last sync at 100.0, a call at 100.7 returns and a call at 101.0 syncs.
    if (fd_ < 0 || !unsynced_ || now - last_sync_ < 1.0)
        return;
    unsynced_ = false;
    last_sync_ = now;
    // A failed sync loses nothing yet: the next write meets the same fault and reports it.
    ::fdatasync(fd_);
}

// The default for writers that take no raw packets; LogText overrides it.
void LogFile::write_packet(std::string_view, double) {
    throw NotImplementedError(file_ext_ + " writer takes no raw packets");
}

// Comparing the day of month rolls over at UTC midnight even for a file opened minutes earlier.
// With a length of 3600, a file opened at t rolls over at the first record at t+3600 or later.
void LogFile::roll_over_if_needed(double timestamp) {
    const bool needed = fd_ < 0 || !file_timestamp_ ||
                        utc_day_of_month(*file_timestamp_) != utc_day_of_month(timestamp) ||
                        timestamp - *file_timestamp_ >= file_length_;
    if (!needed)
        return;
    // If open throws, no file stays open and the time stamp is cleared, so the next record tries
    // again.
    close();
    open(timestamp);
}

void LogFile::write_bytes(std::string_view bytes) {
    std::size_t written = 0;
    // write may take only part of the bytes, so the loop continues from where it stopped. EINTR
    // retries; a zero return is treated as a failure.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + written, bytes.size() - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        const std::string error =
            "Unable to write file " + filename_ + ": " + (n < 0 ? errno_text() : "nothing written");
        // Back to the last whole record; a file that cannot be cut back is left for a new one,
        // so that no later record is spliced onto a part.
        if (written > 0 && (::ftruncate(fd_, static_cast<off_t>(whole_size_)) != 0 ||
                            ::lseek(fd_, static_cast<off_t>(whole_size_), SEEK_SET) < 0))
            LogFile::close();
        // Thrown whether the cut-back worked or the file was closed instead.
        throw IoError(error);
    }
    // Advances only once every byte is written, so a failed record never counts as whole.
    whole_size_ += bytes.size();
    unsynced_ = true;
}

} // namespace selkora
