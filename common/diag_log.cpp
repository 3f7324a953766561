/*
 * Keeps one process-wide set of spdlog loggers, one per component name, all writing through a
 * shared distributing sink. That sink starts with a standard-error sink and gains a rotating file
 * sink once open_log_file is called. get creates a component's logger on first request, at debug
 * level and flushing itself on warnings and above; later calls return the same logger. Every sink
 * uses one line pattern with a custom flag that prints level names of fixed width. The facility is
 * built on first use as a function-local static; its mutex guards the logger map, while the
 * distributing sink locks itself.
 */
#include "common/diag_log.h"

#include "common/rotating_file_sink.h"
#include "common/utc_time.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/dist_sink.h>
#include <spdlog/sinks/stdout_sinks.h>
#include <spdlog/spdlog.h>

#include <map>
#include <mutex>

namespace selkora::diag {
namespace {

constexpr std::size_t MAX_FILE_BYTES = 5242880;
constexpr int BACKUP_COUNT = 9;

// Level names as the log has always shown them, padded or cut to eight characters.
class LevelNameFlag final : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&,
                spdlog::memory_buf_t& dest) override {
        static constexpr const char* NAMES[] = {"DEBUG   ", "DEBUG   ", "INFO    ", "WARNING ",
                                                "ERROR   ", "CRITICAL", "NOTSET  "};
        // spdlog's levels index this table from trace to off, so trace also prints as "DEBUG" and
        // off as "NOTSET"; every entry is exactly eight characters, which is why eight are copied.
        const char* name = NAMES[static_cast<int>(msg.level)];
        dest.append(name, name + 8);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override {
        return std::make_unique<LevelNameFlag>();
    }
};

std::unique_ptr<spdlog::formatter> line_formatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag character '*' places the custom level name, and %e adds milliseconds after the
    // comma.
    formatter->add_flag<LevelNameFlag>('*').set_pattern("%Y-%m-%d %H:%M:%S,%e %* [%n]  %v");
    return formatter;
}

struct Facility {
    std::mutex mutex;
    std::shared_ptr<spdlog::sinks::dist_sink_mt> sinks = std::make_shared<spdlog::sinks::dist_sink_mt>();
    std::shared_ptr<spdlog::sinks::sink> console = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;

    Facility() {
        console->set_formatter(line_formatter());
        sinks->add_sink(console);
    }
};

Facility& facility() {
    static Facility f;
    return f;
}

} // namespace

std::shared_ptr<spdlog::logger> get(const std::string& component) {
    Facility& f = facility();
    std::lock_guard lock(f.mutex);
    // operator[] inserts an empty pointer for a new component, so the null check decides whether
    // to create it.
    auto& logger = f.loggers[component];
    if (!logger) {
        logger = std::make_shared<spdlog::logger>(component, f.sinks);
        logger->set_level(spdlog::level::debug);
        // Warnings and errors reach every sink at once; lower levels may wait for flush().
        logger->flush_on(spdlog::level::warn);
    }
    return logger;
}

std::filesystem::path open_log_file(const std::filesystem::path& logs_dir) {
    std::filesystem::create_directories(logs_dir);
    const auto path =
        logs_dir / ("selkora_" + format_utc(now_utc_seconds(), "%Y%m%d_%H%M%S") + ".log");
    // Each call adds a further file sink to the shared sink, and loggers made earlier write to it
    // too, since they hold that same shared sink.
    auto sink = std::make_shared<RotatingFileSink>(path, MAX_FILE_BYTES, BACKUP_COUNT);
    sink->set_formatter(line_formatter());
    facility().sinks->add_sink(sink);
    return path;
}

void set_console_enabled(bool enabled) {
    Facility& f = facility();
    // Removing first means enabling twice never adds the console sink twice.
    f.sinks->remove_sink(f.console);
    if (enabled)
        f.sinks->add_sink(f.console);
}

void flush() {
    Facility& f = facility();
    // The lock covers only the map, so a get running at the same time cannot change it during the
    // loop.
    std::lock_guard lock(f.mutex);
    for (auto& [name, logger] : f.loggers)
        logger->flush();
}

} // namespace selkora::diag
