#pragma once
// Receiving one file from the instrument: after "dump * PATH" the instrument echoes the command,
// sends the file as hexadecimal text and ends with a status line after "$". The transfer holds
// the line until that status line is whole; it fails when no byte comes for a while or when the
// driver closes, and it writes the file under a temporary name, renamed once complete. The data
// are decoded and written as they arrive: the cost is linear in the file's size and the memory
// one read's worth, whatever the size.
#include "common/utc_time.h"
#include "instruments/interfaces/interface.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace selkora {

class FileDownload {
public:
    static constexpr double SILENCE_TIMEOUT = 10;  // seconds without a byte
    static constexpr double PROGRESS_INTERVAL = 1; // at most one report a second

    struct Result {
        std::string command;     // the echo
        std::string local_path;  // where the file went (empty on failure)
        std::int64_t bytes = -1; // bytes written, -1 on failure
        std::string error;       // why it failed
        std::string rest;        // what followed the status line: back to the stream
    };

    struct Hooks {
        std::function<bool()> alive;                      // false once the driver closes
        std::function<void(std::int64_t bytes)> progress; // bytes of the file received
        // Every piece read from the interface during the transfer, in order (the raw log).
        std::function<void(std::string_view bytes)> received;
    };

    FileDownload(Interface& interface, const Clock& clock, Hooks hooks);

    // `response` is the reply text from "dump" on, as found in the stream. The file goes under
    // `folder`, at the remote path less its root ("0:\\data\\x.txt" -> folder/data/x.txt).
    Result run(std::string response, const std::filesystem::path& folder);

    // The local path of a remote one under `folder`; ValueError for a name that would leave it.
    static std::filesystem::path local_path(std::string_view remote,
                                            const std::filesystem::path& folder);
    // The bytes of hexadecimal text, blanks and line breaks ignored; ValueError when it is not
    // whole bytes of hexadecimal digits.
    static std::string bytes_of_hex(std::string_view text);

private:
    // The next bytes from the interface (never empty); IoError on silence or close.
    std::string read_piece();
    void report_progress(std::int64_t bytes);

    Interface& interface_;
    const Clock& clock_;
    Hooks hooks_;
    double last_byte_ = 0;
    double last_progress_ = 0;
};

} // namespace selkora
