#include "instruments/log_file.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "common/utc_time.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace selkora {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t FILE_BUFFER_BYTES = 1 << 16;

std::string errno_text() { return std::strerror(errno); }

} // namespace

LogFile::LogFile(Map& cfg, NewFileSignal signal_new_file, std::string component,
                 std::string file_ext)
    : log_(diag::get(component)), file_ext_(std::move(file_ext)),
      signal_new_file_(std::move(signal_new_file)) {
    const std::pair<const char*, Value> defaults[] = {
        {"filename_prefix", "Selkora"}, {"filename_suffix", ""}, {"path", ""},
        {"length", 60},                 {"variable_names", List{}}, {"variable_units", List{}},
        {"variable_precision", List{}}};
    for (const auto& [key, value] : defaults)
        if (!cfg.contains(key))
            cfg[key] = value;
    update_cfg(cfg);
}

LogFile::~LogFile() {
    // A writer that goes away takes its records to the disk: nothing relies on process teardown.
    if (file_) {
        std::fflush(file_);
        std::fclose(file_);
    }
}

void LogFile::update_cfg(const Map& cfg) {
    log_->debug("Update configuration");
    if (const Value* v = cfg.find("filename_prefix"))
        filename_prefix_ = v->as_text();
    if (const Value* v = cfg.find("filename_suffix"))
        filename_suffix_ = v->as_text();
    if (const Value* v = cfg.find("path"))
        path_ = v->as_text();
    if (const Value* v = cfg.find("length"))
        file_length_ = v->as_double() * 60;
    if (const Value* v = cfg.find("variable_names"))
        variable_names_ = to_text_list(*v);
    if (const Value* v = cfg.find("variable_units"))
        variable_units_ = to_text_list(*v);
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
    set_filename();
}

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
    if (!path_.empty() && !fs::is_directory(path_)) {
        fs::create_directories(path_, error);
        if (error)
            throw IoError("Unable to create directory " + path_ + ": " + error.message());
    }
    const std::string stamp = format_utc(*timestamp, "%Y%m%d_%H%M%S");
    std::string name = stamped_name(stamp, std::nullopt);
    for (int k = 0; fs::exists(fs::path(path_) / name); ++k)
        name = stamped_name(stamp, k);
    filename_ = name;
}

void LogFile::open(double timestamp) {
    set_filename(timestamp);
    const fs::path file_path = fs::path(path_) / filename_;
    std::FILE* file = std::fopen(file_path.c_str(), "wb");
    if (!file) {
        const std::string reason = errno_text();
        set_filename();
        throw IoError("Unable to open file " + file_path.string() + ": " + reason);
    }
    file_buffer_.resize(FILE_BUFFER_BYTES);
    std::setvbuf(file, file_buffer_.data(), _IOFBF, file_buffer_.size());
    file_ = file;
    log_->info("Open file {}", file_path.string());
    write_header();
    file_timestamp_ = timestamp;
    last_sync_ = timestamp;
    if (signal_new_file_)
        signal_new_file_();
}

void LogFile::close() {
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
        log_->debug("Close file {}", (fs::path(path_) / filename_).string());
        set_filename();
        if (signal_new_file_)
            signal_new_file_();
    }
    file_timestamp_.reset();
}

void LogFile::flush(double now) {
    if (!file_)
        return;
    if (unflushed_) {
        unflushed_ = false;
        if (std::fflush(file_) != 0)
            throw IoError("Unable to write file " + filename_ + ": " + errno_text());
    }
    if (unsynced_ && now - last_sync_ >= 1.0) {
        unsynced_ = false;
        last_sync_ = now;
        ::fdatasync(::fileno(file_));
    }
}

void LogFile::write_packet(std::string_view, double) {
    throw NotImplementedError(file_ext_ + " writer takes no raw packets");
}

void LogFile::roll_over_if_needed(double timestamp) {
    const bool needed = !file_ || !file_timestamp_ ||
                        utc_day_of_month(*file_timestamp_) != utc_day_of_month(timestamp) ||
                        timestamp - *file_timestamp_ >= file_length_;
    if (!needed)
        return;
    close();
    open(timestamp);
}

void LogFile::write_bytes(std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size())
        throw IoError("Unable to write file " + filename_ + ": " + errno_text());
    unflushed_ = unsynced_ = true;
}

} // namespace selkora
