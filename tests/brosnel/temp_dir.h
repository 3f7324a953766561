/*
 * Gives each test its own folder, made unique by mkdtemp, which is deleted with everything in it
 * when the TempDir goes out of scope.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

namespace brosnel_test {

// A fresh folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "brosnel-test-XXXXXX").string();
        path_ = std::filesystem::canonical(mkdtemp(pattern.data()));
    }
    ~TempDir() {
        std::error_code ignored;
        // The error_code form keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would remove the same folder a second time.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

    std::string write(const std::string& name, const std::string& content) const {
        std::ofstream(file(name), std::ios::binary) << content;
        return file(name);
    }

private:
    std::filesystem::path path_;
};

} // namespace brosnel_test
