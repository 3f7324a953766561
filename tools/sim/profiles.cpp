#include "acs_profile.h"
#include "generic_profile.h"
#include "lisst_profile.h"
#include "profile.h"
#include "suna_profile.h"

namespace selkora::sim {

const std::map<std::string, ProfileEntry>& profiles() {
    static const std::map<std::string, ProfileEntry> table = {
        {"acs",
         {make_acs_profile, "ACS meter: binary packets of plausible spectra for a device file",
          "--device FILE [--corrupt-every N]",
          "  --device FILE        the meter's device file (required)\n"
          "  --corrupt-every N    spoil the checksum of every Nth packet (default 100, 0 never)\n",
          "selkora-sim acs --device acs305.dev --pty /tmp/ttyACS"}},
        {"generic",
         {make_generic_profile,
          "ASCII lines count,temp,cond,pres,status (the demo configuration's instrument)",
          "[--corrupt-every N]",
          "  --corrupt-every N    make every Nth line unreadable (default 0, never)\n",
          "selkora-sim generic --pty /tmp/ttySIM --rate 4"}},
        {"lisst",
         {make_lisst_profile,
          "LISST-100X: answers each GX with a block of 40 integers and its prompt (polled)",
          "[--corrupt-every N] [--drop-every N] [--echo]",
          "  --rate HZ            answers come 1/HZ seconds after each GX (default 1)\n"
          "  --corrupt-every N    every Nth answer holds 39 values (default 50, 0 never)\n"
          "  --drop-every N       leave every Nth GX unanswered (default 0, never)\n"
          "  --echo               echo GX before each answer\n",
          "selkora-sim lisst --pty /tmp/ttyLISST"}},
        {"sunav1",
         {make_sunav1_profile, "SUNA V1: full ASCII frames of 241 fields, light and dark",
          "[--dark-every N] [--corrupt-every N]",
          "  --dark-every N       every Nth frame is a dark frame (default 10, 0 never)\n"
          "  --corrupt-every N    spoil every Nth frame in turn: a field short, a non-numeric\n"
          "                       integer, an empty integer, an unknown type (default 50, 0 "
          "never)\n",
          "selkora-sim sunav1 --pty /tmp/ttySUNA"}},
        {"sunav2",
         {make_sunav2_profile, "SUNA V2: full ASCII frames of 286 fields, light and dark",
          "[--dark-every N] [--corrupt-every N]",
          "  --dark-every N       every Nth frame is a dark frame (default 10, 0 never)\n"
          "  --corrupt-every N    spoil every Nth frame in turn: a field short, a non-numeric\n"
          "                       integer, an empty integer, an unknown type (default 50, 0 "
          "never)\n",
          "selkora-sim sunav2 --udp 127.0.0.1:5000 --rate 2"}},
    };
    return table;
}

} // namespace selkora::sim
