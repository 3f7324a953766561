/*
 * Writes a zip archive with libzip from name and content pairs in the order given, truncating any
 * file already at `path`, and fails the calling test on any libzip error.
 */
#pragma once
// Zip archives with chosen member names (definition archives, hostile ones included).
#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

inline void make_zip(const std::filesystem::path& path,
                     const std::vector<std::pair<std::string, std::string>>& members) {
    int error = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(archive, nullptr);
    for (const auto& [name, content] : members) {
        // With freep 0 libzip neither frees nor copies `content` and reads it only at zip_close,
        // so each buffer must live until then, which holds because `members` outlives the call.
        zip_source_t* source = zip_source_buffer(archive, content.data(), content.size(), 0);
        ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8), 0) << name;
    }
    ASSERT_EQ(zip_close(archive), 0);
}
