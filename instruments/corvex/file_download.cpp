/*
 * Reads one "dump" transfer off the interface in pieces: run reads the echo, resolves the local
 * path, feeds the hexadecimal text before the first "$" through a HexDecoder into a PartFile, then
 * reads the status line and returns what followed it. A bad name or bad digits are only recorded
 * while reading, so the transfer is still read to its status line. They are raised afterwards, in
 * the order path, status, data.
 */
#include "instruments/corvex/file_download.h"

#include "common/errors.h"
#include "common/escape_chars.h"
#include "common/safe_path.h"
#include "instruments/corvex/console_reply.h"
#include "instruments/corvex/map_file_system.h"

#include <fstream>
#include <optional>
#include <random>

namespace selkora {
namespace {

// Hexadecimal text to bytes, fed piece by piece: a byte may be split between two pieces.
class HexDecoder {
public:
    // Appends the bytes of `text` to `out`; ValueError at a character that is no digit.
    void feed(std::string_view text, std::string& out) {
        // The high nibble survives between calls, so "4" fed and then "1" fed give the byte 0x41.
        for (const char c : text) {
            if (c == ' ' || c == '\r' || c == '\n' || c == '\t')
                continue;
            const int digit = hex_digit_value(c);
            if (digit < 0)
                throw ValueError("Invalid hexadecimal data.");
            if (high_ < 0) {
                high_ = digit;
            } else {
                out += static_cast<char>(high_ << 4 | digit);
                high_ = -1;
            }
        }
    }
    void finish() const {
        if (high_ >= 0)
            throw ValueError("Invalid hexadecimal data: odd number of digits.");
    }

private:
    int high_ = -1;
};

// The third space-separated word of the echo.
std::string remote_path_of(std::string_view command) {
    // Runs of spaces are skipped and the path ends at the next space; fewer than three words is a
    // ValueError.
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

// The file under a temporary name beside its place, renamed there once complete; removed when
// the transfer fails.
class PartFile {
public:
    explicit PartFile(const std::filesystem::path& path) : path_(path) {
        std::filesystem::create_directories(path.parent_path());
        // The temporary name sits in the target's own folder, dot-prefixed with a random number
        // below 1000000, so the final rename stays within that folder.
        std::mt19937_64 random(std::random_device{}());
        partial_ = path.parent_path() / ("." + path.filename().string() + "." +
                                         std::to_string(random() % 1000000) + ".part");
        out_.open(partial_, std::ios::binary | std::ios::trunc);
        if (!out_)
            throw IoError("Unable to write " + path.string());
    }
    // Runs when the optional holding it leaves run's try block, also on any exception there, so a
    // failed transfer leaves no partial file.
    ~PartFile() {
        if (committed_)
            return;
        out_.close();
        std::error_code ignored;
        std::filesystem::remove(partial_, ignored);
    }
    PartFile(const PartFile&) = delete;
    PartFile& operator=(const PartFile&) = delete;

    void write(std::string_view bytes) {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out_)
            throw IoError("Unable to write " + path_.string());
    }
    // A failed close or rename throws before committed_ is set, so the destructor still removes
    // the partial file.
    void commit() {
        out_.close();
        if (!out_)
            throw IoError("Unable to write " + path_.string());
        std::filesystem::rename(partial_, path_);
        committed_ = true;
    }

private:
    std::filesystem::path path_, partial_;
    std::ofstream out_;
    bool committed_ = false;
};

} // namespace

FileDownload::FileDownload(Interface& interface, const Clock& clock, Hooks hooks)
    : interface_(interface), clock_(clock), hooks_(std::move(hooks)) {}

std::string FileDownload::read_piece() {
    // An empty read is no error: reading repeats until bytes come, the alive hook says false, or
    // SILENCE_TIMEOUT passes since the last byte (since run's start for the first).
    while (true) {
        if (hooks_.alive && !hooks_.alive())
            throw IoError("Download interrupted: the instrument was disconnected.");
        std::string piece = interface_.read();
        const double now = clock_.now();
        if (!piece.empty()) {
            last_byte_ = now;
            if (hooks_.received)
                hooks_.received(piece);
            return piece;
        }
        if (now - last_byte_ > SILENCE_TIMEOUT)
            throw IoError("Download timed out: no data received for 10 seconds.");
    }
}

void FileDownload::report_progress(std::int64_t bytes) {
    const double now = clock_.now();
    // last_progress_ starts at run's start, so nothing is reported in the first second.
    if (!hooks_.progress || now - last_progress_ < PROGRESS_INTERVAL)
        return;
    last_progress_ = now;
    hooks_.progress(bytes);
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
    HexDecoder decoder;
    decoder.feed(text, bytes);
    decoder.finish();
    return bytes;
}

FileDownload::Result FileDownload::run(std::string response, const std::filesystem::path& folder) {
    Result result;
    last_byte_ = last_progress_ = clock_.now();
    try {
        while (response.find("\r\n") == std::string::npos)
            response += read_piece();
        const std::size_t echo_end = response.find("\r\n");
        result.command = response.substr(0, echo_end);
        // A name that would leave the folder fails the transfer, but only once its data are
        // read: the line must stay in step with the instrument.
        std::string path_error;
        std::optional<PartFile> file;
        std::filesystem::path path;
        try {
            path = local_path(remote_path_of(result.command), folder);
        } catch (const ValueError& e) {
            path_error = e.what();
        }
        HexDecoder decoder;
        std::string data_error;
        std::string bytes;
        std::int64_t written = 0;
        // The data run up to "$"; the status line after it belongs to the transfer.
        std::string piece = response.substr(echo_end + 2);
        std::string status;
        while (true) {
            // No hexadecimal digit is '$', so the first one ends the data; without one, substr
            // takes the whole piece.
            const std::size_t dollar = piece.find('$');
            // Once either error is recorded, decoding stops but pieces are still read until '$'.
            if (path_error.empty() && data_error.empty()) {
                try {
                    bytes.clear();
                    decoder.feed(std::string_view(piece).substr(0, dollar), bytes);
                    if (!bytes.empty() && !file)
                        file.emplace(path);
                    if (file)
                        file->write(bytes);
                    written += static_cast<std::int64_t>(bytes.size());
                } catch (const ValueError& e) {
                    data_error = e.what();
                }
            }
            if (dollar != std::string::npos) {
                status = piece.substr(dollar);
                break;
            }
            report_progress(written);
            piece = read_piece();
        }
        // The status line may come in pieces too; bytes after its CR LF go back in rest.
        while (status.find("\r\n") == std::string::npos)
            status += read_piece();
        const std::size_t status_end = status.find("\r\n");
        result.rest = status.substr(status_end + 2);
        status.resize(status_end);
        if (!path_error.empty())
            throw ValueError(path_error);
        if (status_of(status) != ReplyStatus::ok)
            throw ValueError("Corvex replied " + status);
        if (!data_error.empty())
            throw ValueError(data_error);
        decoder.finish();
        // A transfer with no data still gives an empty file.
        if (!file)
            file.emplace(path); // an empty file
        file->commit();
        result.local_path = path.string();
        result.bytes = written;
    } catch (const std::exception& e) {
        result.bytes = -1;
        result.error = e.what();
    }
    return result;
}

} // namespace selkora
