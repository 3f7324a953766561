/*
 * Wraps POSIX calls for opening files, host and user names, UTC time and file modification times,
 * and adds date and path formatting plus a bounded string copy. osFOPEN, osGetUserName and
 * osGetUtcTime report failure by returning null, an empty name or a zeroed time, while
 * osGetHostName, osGetFileLastModifiedTime and STRCPY throw.
 */
#include "platform.h"

#include "console.h"
#include "kvs_exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using KVSCommon::KVSException;

std::FILE* osFOPEN(const std::string& name, const char* mode) {
    std::FILE* file = std::fopen(name.c_str(), mode);
    if (!file) {
        brosnel::console("osFOPEN  Error: " + std::to_string(errno) + " occurred opeing file: '" +
                         name + "' with mode: '" + mode + "'.");
    }
    return file;
}

std::string osGetHostName() {
    std::vector<char> name(4096, '\0');
    // Passing one less than the buffer size keeps the last zero byte, so the name stays terminated
    // even if gethostname truncates it.
    if (gethostname(name.data(), name.size() - 1) != 0) {
        const std::string text = "Error:   osGetHostName   Failed to get hostname!";
        brosnel::console_line(text);
        throw std::runtime_error(text);
    }
    return name.data();
}

std::string osGetUserName() {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    // getpwuid_r writes the entry's strings into buffer; result stays null when the user has no
    // entry, and the name is cut to 256 characters.
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result) {
        return std::string(result->pw_name).substr(0, 256);
    }
    return "";
}

std::tm osGetUtcTime() {
    const std::time_t now = std::time(nullptr);
    std::tm broken{};
    if (!gmtime_r(&now, &broken)) {
        std::fputs("Invalid Argument to _gmtime64_s.", stdout);
    }
    return broken;
}

DateTimeRecord osGetFileLastModifiedTime(const std::string& path) {
    struct stat status {};
    const int result = stat(path.c_str(), &status);
    if (result != 0) {
        const std::string text = "osGetFileLastModifiedTime  ErrorCode:" + std::to_string(result) +
                                 " accessing file: " + path;
        brosnel::console_line(text);
        throw KVSException(text);
    }
    std::tm broken{};
    // The time is broken down in UTC, not local time; tm_year counts from 1900 and tm_mon from 0,
    // hence the offsets below.
    gmtime_r(&status.st_mtime, &broken);
    DateTimeRecord record;
    record.year = static_cast<uint16_t>(broken.tm_year + 1900);
    record.month = static_cast<uint8_t>(broken.tm_mon + 1);
    record.day = static_cast<uint8_t>(broken.tm_mday);
    record.hour = static_cast<uint8_t>(broken.tm_hour);
    record.minute = static_cast<uint8_t>(broken.tm_min);
    record.second = static_cast<uint8_t>(broken.tm_sec);
    return record;
}

namespace brosnel {

std::string date_time_text(const DateTimeRecord& record) {
    char text[32];
    // Each field is zero-padded to its width, so a month of 3 prints as 03 and a year of 987 as
    // 0987; the usual result is 19 characters, well inside the buffer.
    std::snprintf(text, sizeof text, "%04u/%02u/%02u-%02u:%02u:%02u", unsigned{record.year},
                  unsigned{record.month}, unsigned{record.day}, unsigned{record.hour},
                  unsigned{record.minute}, unsigned{record.second});
    return text;
}

std::string last_modified_text(const std::string& path) {
    return date_time_text(osGetFileLastModifiedTime(path));
}

std::string canonical_path(const std::string& path) {
    return std::filesystem::canonical(path).string();
}

std::string file_name_of(const std::string& path) {
    // A separator inside the root name is ignored and the root name is dropped; with an empty root
    // name, "a/b\\c" gives "c" and "name" gives "name".
    const auto root_length = std::filesystem::path(path).root_name().string().size();
    const auto separator = path.find_last_of("\\/");
    if (separator == std::string::npos || separator < root_length) {
        return path.substr(root_length);
    }
    return path.substr(separator + 1);
}

} // namespace brosnel

char* STRCPY(char* dest, std::size_t destSize, const char* src) {
    if (src == nullptr) {
        throw KVSException("STRCPY  src  == NULL");
    }
    if (dest == nullptr) {
        throw KVSException("STRCPY  dest == NULL");
    }
    // Copying stops at the first terminator; a src of destSize characters or more fills dest
    // without one and falls through to the error.
    for (std::size_t i = 0; i < destSize; ++i) {
        dest[i] = src[i];
        if (src[i] == '\0') {
            return dest + i;
        }
    }
    const std::string text = "STRCPY   strlen(src): " + std::to_string(std::strlen(src)) +
                             " >= destSize: " + std::to_string(destSize);
    brosnel::console("\n" + text + "\n\n");
    throw KVSException(text);
}
