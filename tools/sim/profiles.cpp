#include "acs_profile.h"
#include "generic_profile.h"
#include "hydroscat_profile.h"
#include "ontrak_profile.h"
#include "profile.h"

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
        {"hydroscat",
         {make_hydroscat_profile,
          "HydroScat: answers its commands, D/T/H packets between START and STOP (two-way)",
          "--cal FILE [--corrupt-every N]",
          "  --cal FILE           the instrument's calibration file (required)\n"
          "  --corrupt-every N    spoil the checksum of every Nth packet (default 0, never)\n",
          "selkora-sim hydroscat --cal HS6.cal --pty /tmp/ttyHS"}},
        {"ontrak",
         {make_ontrak_profile,
          "Ontrak ADU: answers 8-byte reports, flow counters, relays, analog input (two-way)",
          "[--flow LPM[,LPM...]] [--k-factor K[,K...]] [--low-flow-after S]",
          "  --flow LPM[,...]     flow of each counter channel, L/min (default 3.0)\n"
          "  --k-factor K[,...]   pulses per US gallon of each counter (default 1381)\n"
          "  --low-flow-after S   every flow is 1.0 L/min from S s after the first RC\n",
          "selkora-sim ontrak --pty /tmp/ttyADU --flow 3.0,2.5"}},
    };
    return table;
}

} // namespace selkora::sim
