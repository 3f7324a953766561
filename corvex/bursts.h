#pragma once
// Telemetry bursts of a profile assembled into a frames file by the two external
// burst-conversion tools.
#include "common/program_directory.h"

#include <filesystem>
#include <string>

namespace corvex {

struct BurstConversion {
    std::filesystem::path profile_folder;
    int sn = 0; // instrument serial
    std::string profile_id;
    int prt_sn = 0;
    int sbd_sn = 0;
    int quillet_sn = 0;  // 0 without a mast sensor
    int byte_offset = 0; // 0 for packets received over RUDICS, 6 for packets from the instrument
    std::filesystem::path tools_folder = selkora::program_directory() / "bin";
};

// Runs "Burst-to-Packet" (profile id, packet count), then "Packet-to-Frames" (profile id,
// packet count, byte offset) in the profile folder, with only CORVEXSN, FRMPRTSN, FRMSBDSN and
// QUILLETSN set and their output in "CRVX-%04d_Profile-{id}_B2P2F.log" there. The packet count
// is the largest packet number of the files "CRVX-%04d_Profile-{id}_Pck_*_Bst_000.dat".
// ValueError when there is no such file; IoError when a tool fails. Returns the log path.
std::filesystem::path bursts_to_packets_to_frames(const BurstConversion& conversion);

} // namespace corvex
