#include "acs_profile.h"
#include "generic_profile.h"
#include "hyperbb_profile.h"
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
        {"hyperbb",
         {make_hyperbb_profile,
          "HyperBB: one line per calibration wavelength after \"scan\", until control-C",
          "--temperature FILE [--format legacy|advanced|light] [--corrupt-every N]",
          "  --temperature FILE   the temperature calibration (MAT-file) whose wavelengths are "
          "scanned (required)\n"
          "  --format NAME        legacy, advanced or light (default advanced)\n"
          "  --corrupt-every N    spoil every Nth line in turn: another format's field count, a "
          "malformed number, an uncalibrated wavelength, a lone CR (default 50, 0 never)\n",
          "selkora-sim hyperbb --temperature HyperBB8_TempCal.mat --pty /tmp/ttyHBB"}},
    };
    return table;
}

} // namespace selkora::sim
