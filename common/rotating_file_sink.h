#pragma once
// A file sink that, when a line would make the file exceed its size limit, renames the file to
// "<name>.1" (older copies moving to ".2" up to the backup count) and starts a new one.
#include <spdlog/details/file_helper.h>
#include <spdlog/sinks/base_sink.h>

#include <filesystem>
#include <mutex>

namespace selkora::diag {

class RotatingFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RotatingFileSink(std::filesystem::path path, std::size_t max_bytes, int backup_count);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    void rotate();

    std::filesystem::path path_;
    std::size_t max_bytes_;
    int backup_count_;
    std::size_t current_size_ = 0;
    spdlog::details::file_helper file_;
};

} // namespace selkora::diag
