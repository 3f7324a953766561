#pragma once
// Choosing which heads sample: two "set" commands (port serial number, then starboard, 0 for a
// silenced head) 0.1 s apart, then a pause before the operator is told to power-cycle. Shared by
// the control panel and the headless console.
#include <functional>
#include <string>
#include <string_view>

namespace selkora {

struct HeadSelection {
    static constexpr double PAUSE = 0.1; // seconds between and after the two commands
    static constexpr std::string_view CLOSING_MESSAGE =
        "Power cycle Corvex to complete change in spectrometer sampling.";
    static constexpr std::string_view CHOICES[] = {"BOTH", "PRT", "SBD"};

    // Sends a command without the timing check; false when the driver refused it.
    using Send = std::function<bool(const std::string&)>;
    using Pause = std::function<void(double seconds)>;

    // The two commands for "BOTH", "PRT" or "SBD"; ValueError "Invalid head selection: <head>"
    // for anything else.
    static std::pair<std::string, std::string> commands(std::string_view head, long long prt_sn,
                                                        long long sbd_sn);
    // Sends them with their pauses; stops at the first refusal. True when both went.
    static bool run(std::string_view head, long long prt_sn, long long sbd_sn, const Send& send,
                    const Pause& pause);
};

} // namespace selkora
