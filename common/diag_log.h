#pragma once
// The diagnostic log: one facility for the whole program, to the console and to a size-rotated
// file. Lines read "2024-03-15 09:30:05,127 INFO     [CFG]  Reading configuration.".
#include <spdlog/logger.h>

#include <filesystem>
#include <memory>
#include <string>

namespace selkora::diag {

// The logger of one component ("CFG", "GUI", a class name). Before `open_log_file` it writes
// to the console only.
std::shared_ptr<spdlog::logger> get(const std::string& component);

// Starts the file "selkora_<UTC start %Y%m%d_%H%M%S>.log" in `logs_dir` (created when missing),
// rotated at 5242880 bytes with 9 backups (".1" to ".9"). Returns the file path.
std::filesystem::path open_log_file(const std::filesystem::path& logs_dir);

// Console output on or off (a terminal status line may want it quiet).
void set_console_enabled(bool enabled);

// Writes everything buffered.
void flush();

} // namespace selkora::diag
