#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>

// Host, user, time and file helpers over the operating system's calls.

// Opens a file with a C mode; on failure prints why (without a line feed) and returns null.
std::FILE* osFOPEN(const std::string& name, const char* mode);

std::string osGetHostName();
// The login name of the user running the program; empty when the system cannot tell.
std::string osGetUserName();
std::tm osGetUtcTime();

struct DateTimeRecord {
    uint16_t year = 0;
    uint8_t month = 0;
    uint8_t day = 0;
    uint8_t hour = 0;
    uint8_t minute = 0;
    uint8_t second = 0;
};

DateTimeRecord osGetFileLastModifiedTime(const std::string& path);

namespace brosnel {

// YYYY/MM/DD-hh:mm:ss
std::string date_time_text(const DateTimeRecord& record);
std::string last_modified_text(const std::string& path);

// The absolute path of an existing file with links, "." and ".." resolved.
std::string canonical_path(const std::string& path);

// The last component of a path, after its last "/" or "\".
std::string file_name_of(const std::string& path);

} // namespace brosnel

// Bounded copy: copies src with its terminator into at most destSize characters of dest and
// returns a pointer to the terminator written; a src that does not fit is a fatal error.
char* STRCPY(char* dest, std::size_t destSize, const char* src);
