/*
 * Builds the two serial-number commands for a head choice and sends them through caller-given send
 * and pause functions, stopping at the first refused command.
 */
#include "instruments/corvex/head_selection.h"

#include "common/errors.h"

namespace selkora {

std::pair<std::string, std::string> HeadSelection::commands(std::string_view head, long long prt_sn,
                                                            long long sbd_sn) {
    const bool port = head == "BOTH" || head == "PRT";
    const bool starboard = head == "BOTH" || head == "SBD";
    if (!port && !starboard)
        throw ValueError("Invalid head selection: " + std::string(head));
    // A silenced head gets 0: "PRT" with serials 11 and 22 gives "set FRMPRTSN 11" and "set
    // FRMSBDSN 0".
    return {"set FRMPRTSN " + std::to_string(port ? prt_sn : 0),
            "set FRMSBDSN " + std::to_string(starboard ? sbd_sn : 0)};
}

bool HeadSelection::run(std::string_view head, long long prt_sn, long long sbd_sn, const Send& send,
                        const Pause& pause) {
    const auto [first, second] = commands(head, prt_sn, sbd_sn);
    if (!send(first))
        return false;
    pause(PAUSE);
    if (!send(second))
        return false;
    pause(PAUSE);
    return true;
}

} // namespace selkora
