/*
 * Replaces a file by writing a temporary copy in the same folder and renaming it over the target,
 * reporting any failure as an IoError.
 */
#include "common/atomic_file.h"

#include "common/errors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selkora {

namespace fs = std::filesystem;

void write_file_atomically(const fs::path& file, const std::string& content,
                           const std::string& what) {
    // The process id in the name keeps concurrent writers off each other's temporary file; O_TRUNC
    // clears one left behind under the same name.
    const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw IoError("Unable to write " + what + " " + file.string() + ": " +
                      std::strerror(errno));
    std::size_t written = 0;
    // write may store fewer bytes than asked, so the loop resumes at the offset; an interrupted
    // call is retried.
    while (written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            const std::string reason = std::strerror(errno);
            ::close(fd);
            ::unlink(temporary.c_str());
            throw IoError("Unable to write " + what + " " + file.string() + ": " + reason);
        }
        written += static_cast<std::size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    // The temporary file sits beside the target on the same file system, so rename swaps the name
    // in one step and readers see either the old file or the new one.
    if (::rename(temporary.c_str(), file.c_str()) != 0) {
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        throw IoError("Unable to write " + what + " " + file.string() + ": " + reason);
    }
}

} // namespace selkora
