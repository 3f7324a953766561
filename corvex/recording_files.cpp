/*
 * Reads a whole file into one large block that doubles until end of file, and describes a file by
 * name, size and UTC creation and modification times. FileContent owns the block and releases it
 * through free_large_block; read_whole_file, as its friend, fills block_ and size_ directly.
 */
#include "corvex/recording_files.h"

#include "common/errors.h"
#include "common/file_times.h"
#include "common/large_block_allocator.h"
#include "corvex/timestamps.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>

namespace corvex {

void FileContent::Free::operator()(char* block) const noexcept {
    selkora::free_large_block(block);
}

FileContent read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw selkora::IoError(std::string(std::strerror(errno)) + ": " + path.string());
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    // Whatever the size said, read to the end: a file may still be growing.
    std::size_t capacity = error ? 0 : static_cast<std::size_t>(size);
    FileContent content;
    while (true) {
        // Always one byte more than already read, so each pass can detect end of file; an empty
        // file reads 0 bytes into a 1-byte block and returns.
        capacity = std::max(capacity, content.size_ + 1);
        char* block = static_cast<char*>(selkora::allocate_large_block(capacity));
        std::unique_ptr<char, FileContent::Free> grown(block);
        // Bytes read so far move into the larger block; the old block is freed when block_ takes
        // the new one.
        std::copy_n(content.data(), content.size_, block);
        content.block_ = std::move(grown);
        in.read(block + content.size_, static_cast<std::streamsize>(capacity - content.size_));
        content.size_ += static_cast<std::size_t>(in.gcount());
        // A short read means end of file. A full block is checked with peek so a file whose size
        // was exact stops without another doubling, e.g. a 1000-byte file fills a 1000-byte block
        // and peek sees EOF.
        if (content.size_ < capacity || in.peek() == std::ifstream::traits_type::eof())
            return content;
        capacity *= 2;
    }
}

selkora::Map file_metadata(const std::filesystem::path& path, const std::string& name) {
    const selkora::FileTimes times = selkora::file_times(path);
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    return selkora::Map{
        {"file_name", name},
        {"file_size", static_cast<long long>(error ? 0 : size)},
        {"file_created", format_time(seconds_to_time(times.created))},
        {"file_modified", format_time(seconds_to_time(times.modified))},
    };
}

} // namespace corvex
