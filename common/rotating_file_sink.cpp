/*
 * Formats each message and, when the line would push the file past max_bytes_, rotates before
 * writing. current_size_ starts at the size of the file already there, because it is opened
 * without truncating, so the count carries on across restarts.
 */
#include "common/rotating_file_sink.h"

namespace selkora::diag {

namespace fs = std::filesystem;

RotatingFileSink::RotatingFileSink(fs::path path, std::size_t max_bytes, int backup_count)
    : path_(std::move(path)), max_bytes_(max_bytes), backup_count_(backup_count) {
    file_.open(path_.string(), false);
    current_size_ = file_.size();
}

void RotatingFileSink::sink_it_(const spdlog::details::log_msg& msg) {
    spdlog::memory_buf_t line;
    formatter_->format(msg, line);
    // An empty file is never rotated, so a line longer than the limit is still written whole into
    // a fresh file instead of rotating on every message.
    if (current_size_ > 0 && current_size_ + line.size() > max_bytes_) {
        rotate();
        current_size_ = 0;
    }
    file_.write(line);
    current_size_ += line.size();
}

void RotatingFileSink::flush_() { file_.flush(); }

void RotatingFileSink::rotate() {
    file_.close();
    const auto backup = [this](int k) { return fs::path(path_.string() + "." + std::to_string(k)); };
    std::error_code ignored;
    // The oldest backup is removed first so that each rename below has a free target.
    fs::remove(backup(backup_count_), ignored);
    for (int k = backup_count_ - 1; k >= 1; --k)
        if (fs::exists(backup(k)))
            fs::rename(backup(k), backup(k + 1), ignored);
    fs::rename(path_, backup(1), ignored);
    // Truncating is right here because the old content now sits in backup 1.
    file_.open(path_.string(), true);
}

} // namespace selkora::diag
