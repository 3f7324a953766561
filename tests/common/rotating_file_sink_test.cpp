/*
 * Checks diag::RotatingFileSink, made with a 25-byte limit and two backups, by logging four lines
 * through an spdlog logger whose "%v" pattern writes the bare message. Each file fits one line, so
 * the newest line stays in the log file and older ones shift to .1 and .2. The first line is
 * dropped.
 */
#include "common/rotating_file_sink.h"

#include <gtest/gtest.h>

#include <spdlog/logger.h>
#include <spdlog/pattern_formatter.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

TEST(RotatingFileSink, MovesFullFilesToNumberedBackupsAndDropsTheOldest) {
    // The process id in the folder name keeps concurrent runs apart, and remove_all clears
    // anything left by an earlier run.
    const fs::path dir = fs::temp_directory_path() / ("rotating_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "selkora_test.log";
    auto sink = std::make_shared<diag::RotatingFileSink>(file, 25, 2);
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>("%v"));
    spdlog::logger logger("T", sink);
    for (const char* line : {"line one 12345", "line two 12345", "line three 123", "line four 1234"})
        logger.info(line); // 15 bytes each: one line per file
    logger.flush();
    const auto content = [](const fs::path& p) {
        std::ifstream in(p);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    };
    EXPECT_EQ(content(file), "line four 1234\n");
    EXPECT_EQ(content(dir / "selkora_test.log.1"), "line three 123\n");
    EXPECT_EQ(content(dir / "selkora_test.log.2"), "line two 12345\n");
    EXPECT_FALSE(fs::exists(dir / "selkora_test.log.3"));
    fs::remove_all(dir);
}
