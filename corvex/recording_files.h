#pragma once
// What every reader does with the file itself: read it whole and describe it.
#include "common/value.h"

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace corvex {

// The bytes of a whole file. A recording of hundreds of megabytes is read straight into a
// block of huge pages, neither zeroed before nor copied after.
class FileContent {
public:
    const char* data() const { return block_.get(); }
    std::size_t size() const { return size_; }
    operator std::string_view() const { return {block_.get(), size_}; }

private:
    friend FileContent read_whole_file(const std::filesystem::path& path);
    struct Free {
        void operator()(char* block) const noexcept;
    };
    std::unique_ptr<char, Free> block_;
    std::size_t size_ = 0;
};

// The whole file; IoError when it cannot be read.
FileContent read_whole_file(const std::filesystem::path& path);

// file_name (`name`), file_size, file_created and file_modified (UTC times as text).
selkora::Map file_metadata(const std::filesystem::path& path, const std::string& name);

} // namespace corvex
