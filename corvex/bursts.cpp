/*
 * Runs the two external tools that turn a profile's burst files into packets and then into frames.
 * The packet count comes from scanning the profile folder for first-burst file names. Both tools
 * run in that folder, get the serial numbers through their environment and are given the same log
 * path. A non-zero exit stops the sequence with an IoError that points to the log.
 */
#include "corvex/bursts.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/child_process.h"

#include <cstdio>

namespace corvex {
namespace {

std::string profile_prefix(const BurstConversion& c) {
    char serial[16];
    // Pads to four digits: sn 7 gives "0007", while larger numbers keep all their digits.
    std::snprintf(serial, sizeof serial, "%04d", c.sn);
    return "CRVX-" + std::string(serial) + "_Profile-" + c.profile_id + "_";
}

// The largest packet number among the first bursts of the profile's packets.
long packet_count(const BurstConversion& c) {
    const std::string prefix = profile_prefix(c) + "Pck_";
    const std::string suffix = "_Bst_000.dat";
    long count = -1;
    // With sn 7 and profile "3", "CRVX-0007_Profile-3_Pck_12_Bst_000.dat" counts as packet 12. A
    // name whose middle part is not an integer, or is empty, is skipped.
    for (const auto& entry : std::filesystem::directory_iterator(c.profile_folder)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
            name.size() <= prefix.size() + suffix.size())
            continue;
        const auto number = selkora::parse_int(
            name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()));
        if (number && *number > count)
            count = static_cast<long>(*number);
    }
    // With no matching file, count stays -1; this is reported as an error instead of passing -1 to
    // the tools.
    if (count < 0)
        throw selkora::ValueError("No burst files of profile " + c.profile_id + " in " +
                                  c.profile_folder.string());
    return count;
}

void run_tool(const BurstConversion& c, const std::string& tool, std::vector<std::string> arguments,
              const std::filesystem::path& log) {
    // The serial numbers reach the tools as environment variables, not as arguments.
    const std::map<std::string, std::string> environment{
        {"CORVEXSN", std::to_string(c.sn)},
        {"FRMPRTSN", std::to_string(c.prt_sn)},
        {"FRMSBDSN", std::to_string(c.sbd_sn)},
        {"QUILLETSN", std::to_string(c.quillet_sn)},
    };
    const int status = run_child_process(
        {c.tools_folder / tool, std::move(arguments), c.profile_folder, environment, log, {}});
    if (status != 0)
        throw selkora::IoError(tool + " failed with exit status " + std::to_string(status) +
                               ", see " + log.string());
}

} // namespace

std::filesystem::path bursts_to_packets_to_frames(const BurstConversion& c) {
    const long packets = packet_count(c);
    const std::filesystem::path log = c.profile_folder / (profile_prefix(c) + "B2P2F.log");
    run_tool(c, "Burst-to-Packet", {c.profile_id, std::to_string(packets)}, log);
    // This runs only after Burst-to-Packet has exited with status 0, since run_tool throws
    // otherwise.
    run_tool(c, "Packet-to-Frames",
             {c.profile_id, std::to_string(packets), std::to_string(c.byte_offset)}, log);
    return log;
}

} // namespace corvex
