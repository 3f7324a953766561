#include "instruments/corvex/file_download.h"

#include "common/errors.h"
#include "common/escape_chars.h"
#include "common/safe_path.h"
#include "instruments/corvex/console_reply.h"
#include "instruments/corvex/map_file_system.h"

#include <fstream>
#include <random>

namespace selkora {
namespace {

std::size_t hex_digits_in(std::string_view text) {
    std::size_t count = 0;
    for (char c : text)
        count += hex_digit_value(c) >= 0;
    return count;
}

// The third space-separated word of the echo.
std::string remote_path_of(std::string_view command) {
    std::size_t start = 0;
    for (int word = 0; word < 3; ++word) {
        start = command.find_first_not_of(' ', start);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = std::min(command.find(' ', start), command.size());
        if (word == 2)
            return std::string(command.substr(start, end - start));
        start = end;
    }
    throw ValueError("No file path in " + std::string(command));
}

void write_whole_file(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    std::mt19937_64 random(std::random_device{}());
    const std::filesystem::path partial =
        path.parent_path() /
        ("." + path.filename().string() + "." + std::to_string(random() % 1000000) + ".part");
    try {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        out.close();
        if (!out)
            throw IoError("Unable to write " + path.string());
        std::filesystem::rename(partial, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(partial, ignored);
        throw;
    }
}

} // namespace

FileDownload::FileDownload(Interface& interface, const Clock& clock, Hooks hooks)
    : interface_(interface), clock_(clock), hooks_(std::move(hooks)) {}

template <typename Done>
void FileDownload::read_until(std::string& buffer, std::string& received, Done done) {
    double last_byte = clock_.now();
    double last_progress = 0;
    while (!done(buffer)) {
        if (hooks_.alive && !hooks_.alive())
            throw IoError("Download interrupted: the instrument was disconnected.");
        const std::string chunk = interface_.read();
        const double now = clock_.now();
        if (chunk.empty()) {
            if (now - last_byte > SILENCE_TIMEOUT)
                throw IoError("Download timed out: no data received for 10 seconds.");
            continue;
        }
        last_byte = now;
        buffer += chunk;
        received += chunk;
        if (hooks_.progress && now - last_progress >= PROGRESS_INTERVAL) {
            last_progress = now;
            hooks_.progress(static_cast<std::int64_t>(hex_digits_in(buffer) / 2));
        }
    }
}

std::filesystem::path FileDownload::local_path(std::string_view remote,
                                               const std::filesystem::path& folder) {
    std::vector<std::string> names;
    // Names keep their case: the instrument's own, as listed.
    for (std::size_t start = 0; start <= remote.size();) {
        std::size_t end = remote.find(MapFileSystem::SEPARATOR, start);
        if (end == std::string_view::npos)
            end = remote.size();
        if (end > start)
            names.emplace_back(remote.substr(start, end - start));
        start = end + MapFileSystem::SEPARATOR.size();
    }
    if (!names.empty() && starts_with_icase(names.front(), MapFileSystem::ROOT) &&
        names.front().size() == MapFileSystem::ROOT.size())
        names.erase(names.begin());
    std::string relative;
    for (const std::string& name : names) {
        // "." is no file's name: it would only repeat its folder.
        if (name == "." || !is_safe_relative_name(name))
            throw ValueError("Unsafe file name: " + std::string(remote));
        relative += (relative.empty() ? "" : "/") + name;
    }
    // In its normal form, so the path reported is the file written even when a damaged name
    // holds "/" or "./".
    return join_untrusted(folder, std::filesystem::path(relative).lexically_normal().string());
}

std::string FileDownload::bytes_of_hex(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size() / 2);
    int high = -1;
    for (char c : text) {
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
            continue;
        const int digit = hex_digit_value(c);
        if (digit < 0)
            throw ValueError("Invalid hexadecimal data.");
        if (high < 0) {
            high = digit;
        } else {
            bytes += static_cast<char>(high << 4 | digit);
            high = -1;
        }
    }
    if (high >= 0)
        throw ValueError("Invalid hexadecimal data: odd number of digits.");
    return bytes;
}

FileDownload::Result FileDownload::run(std::string response, const std::filesystem::path& folder) {
    Result result;
    try {
        read_until(response, result.received,
                   [](const std::string& text) { return text.find("\r\n") != std::string::npos; });
        const std::size_t echo_end = response.find("\r\n");
        result.command = response.substr(0, echo_end);
        std::string data = response.substr(echo_end + 2);
        // The status line after "$" belongs to the transfer.
        read_until(data, result.received, [](const std::string& text) {
            const std::size_t dollar = text.find('$');
            return dollar != std::string::npos && text.find("\r\n", dollar) != std::string::npos;
        });
        const std::size_t dollar = data.find('$');
        const std::size_t status_end = data.find("\r\n", dollar);
        const std::string status = data.substr(dollar, status_end - dollar);
        result.rest = data.substr(status_end + 2);
        const std::filesystem::path path = local_path(remote_path_of(result.command), folder);
        if (status_of(status) != ReplyStatus::ok)
            throw ValueError("Corvex replied " + status);
        const std::string bytes = bytes_of_hex(std::string_view(data).substr(0, dollar));
        write_whole_file(path, bytes);
        result.local_path = path.string();
        result.bytes = static_cast<std::int64_t>(bytes.size());
    } catch (const std::exception& e) {
        result.bytes = -1;
        result.error = e.what();
    }
    return result;
}

} // namespace selkora
