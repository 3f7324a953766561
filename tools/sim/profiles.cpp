#include "acs_profile.h"
#include "apogee_profile.h"
#include "dataq_profile.h"
#include "generic_profile.h"
#include "nmea_profile.h"
#include "profile.h"
#include "taratsg_profile.h"

namespace selkora::sim {

const std::map<std::string, ProfileEntry>& profiles() {
    static const std::map<std::string, ProfileEntry> table = {
        {"acs",
         {make_acs_profile, "ACS meter: binary packets of plausible spectra for a device file",
          "--device FILE [--corrupt-every N]",
          "  --device FILE        the meter's device file (required)\n"
          "  --corrupt-every N    spoil the checksum of every Nth packet (default 100, 0 never)\n",
          "selkora-sim acs --device acs305.dev --pty /tmp/ttyACS"}},
        {"apogee",
         {make_apogee_profile,
          "Apogee quantum sensor: answers Modbus RTU register reads with a PAR reading (--pty)",
          "[--address N] [--corrupt-every N]",
          "  --address N          the sensor's slave address (default 1)\n"
          "  --corrupt-every N    spoil the CRC of every Nth reply (default 0, never)\n"
          "  --count N            answer N requests, then stay silent\n",
          "selkora-sim apogee --pty /tmp/ttyPAR"}},
        {"dataq",
         {make_dataq_profile,
          "DATAQ DI-1100: echoes commands, streams the scan list's voltages after start (--pty)",
          "[--corrupt-every N]",
          "  --corrupt-every N    put a non-number in every Nth line (default 0, never)\n",
          "selkora-sim dataq --pty /tmp/ttyDATAQ --rate 10"}},
        {"generic",
         {make_generic_profile,
          "ASCII lines count,temp,cond,pres,status (the demo configuration's instrument)",
          "[--corrupt-every N]",
          "  --corrupt-every N    make every Nth line unreadable (default 0, never)\n",
          "selkora-sim generic --pty /tmp/ttySIM --rate 4"}},
        {"nmea",
         {make_nmea_profile,
          "NMEA 0183 receiver on a moving ship: GGA, RMC, VTG, HDT, ZDA, GSA in turn",
          "[--bad-checksum-every N]",
          "  --bad-checksum-every N  give every Nth sentence a wrong checksum (default 50, 0 "
          "never)\n",
          "selkora-sim nmea --pty /tmp/ttyGPS"}},
        {"taratsg",
         {make_taratsg_profile, "TaraTSG thermosalinograph: t1, c1, s, sv, t2 lines once a second",
          "[--corrupt-every N]",
          "  --corrupt-every N    put a non-number in every Nth line (default 0, never)\n",
          "selkora-sim taratsg --udp 127.0.0.1:5005"}},
    };
    return table;
}

} // namespace selkora::sim
