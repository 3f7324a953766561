/*
 * Writes each packet as one line: the UTC time with milliseconds, a comma, the registration text,
 * then the packet bytes with invalid UTF-8 replaced. Each new file opens with a two-line header.
 */
#include "instruments/log_text.h"

#include "common/utc_time.h"
#include "common/utf8.h"

namespace selkora {

LogText::LogText(Map& cfg, NewFileSignal signal_new_file)
    : LogText(cfg, std::move(signal_new_file), "LogText", "raw") {}

LogText::LogText(Map& cfg, NewFileSignal signal_new_file, std::string component,
                 std::string file_ext)
    : LogFile(cfg, std::move(signal_new_file), std::move(component), std::move(file_ext)) {}

void LogText::write_header() {
    write_bytes("time,packet\n");
    write_bytes("yyyy/mm/dd HH:MM:SS.fff,utf-8\n");
}

void LogText::write(std::string_view data, double timestamp) {
    roll_over_if_needed(timestamp);
    std::string line = format_utc_millis(timestamp);
    line += ',';
    // registration is copied as it is, before the packet, without the UTF-8 check the data gets.
    line += registration;
    append_valid_utf8(line, data);
    line += '\n';
    write_bytes(line);
}

} // namespace selkora
