#pragma once
// The logger's own raw binary log of an ACS: each valid packet without its checksum, followed
// by its arrival time (8-byte big-endian double, seconds since 1970 UTC), with the bytes that
// belonged to no packet (pad bytes, noise, corrupted packets) written between them as they came.
#include "codecs/acs/acs.h"
#include "codecs/acs/csv_writer.h"

#include <filesystem>
#include <optional>

namespace acs {

struct LoggedPacket {
    std::string_view frame;
    double timestamp = 0;
};

struct LogSearch {
    std::optional<LoggedPacket> packet;
    std::size_t consumed = 0; // bytes of the buffer that need not be searched again
};

// The next logged packet in `buffer`. A candidate is a packet when its time stamp is a time
// between 1973 and 2286 and no registration begins inside the time stamp (which is what the
// record of a corrupted packet, kept with its checksum and pad, looks like).
LogSearch find_logged_packet(const ACS& acs, std::string_view buffer);

enum class BinFormat { capture, driver_log };

// Which kind of file `head` (the first bytes of a file) comes from: the one whose reading finds
// more packets; a capture when neither finds any.
BinFormat detect_bin_format(const ACS& acs, std::string_view head);
BinFormat detect_file_format(const ACS& acs, const std::filesystem::path& file);

// Converts a whole driver log on construction into the CSV form of ConvertBinToCSV, with a
// first column "time" holding each packet's logged arrival time.
class ConvertLogToCSV {
public:
    ConvertLogToCSV(const std::filesystem::path& device_file, const std::filesystem::path& log_file,
                    std::optional<std::filesystem::path> csv_file = std::nullopt,
                    bool write_auxiliaries = false);

    std::size_t counter_good = 0;
    std::size_t counter_bad = 0;
};

} // namespace acs
