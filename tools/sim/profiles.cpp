/*
 * Builds the table that maps each simulator profile name to its factory, its one-line summary, the
 * options it accepts and an example command line. The option list in a row is what
 * declare_profile_options puts on that profile's command, so only those names can reach the
 * factory from the command line. Anything given but never read by the factory is rejected by
 * ProfileOptions::finish. Several rows share an option name such as --corrupt-every. The defaults
 * quoted in the descriptions are help text only; the values actually used are the fallbacks each
 * factory passes to count or number.
 */
#include "acs_profile.h"
#include "apogee_profile.h"
#include "corvex_profile.h"
#include "dataq_profile.h"
#include "generic_profile.h"
#include "hydroscat_profile.h"
#include "hyperbb_profile.h"
#include "lisst_profile.h"
#include "meridane_profile.h"
#include "nmea_profile.h"
#include "ontrak_profile.h"
#include "profile.h"
#include "suna_profile.h"
#include "taratsg_profile.h"

namespace selkora::sim {

// A function-local static is built once, on the first call, and lives until exit, so callers may
// keep the returned reference. ProfileOptions looks names up with at(), which throws
// std::out_of_range for a name not in this table.
const std::map<std::string, ProfileEntry>& profiles() {
    // The map orders entries by name, so iterating it lists profiles alphabetically whatever order
    // the rows are written in. A row's fourth option field defaults to false when omitted. Options
    // marked true (acs --device, meridane --cal, hyperbb --temperature, hydroscat --cal) are
    // declared required, so CLI11 rejects a command line without them. An empty value name
    // ("--quillet", "--echo") turns the option into a flag. A "\n" inside a description breaks
    // that help text onto a new line.
    static const std::map<std::string, ProfileEntry> table = {
        {"acs",
         {make_acs_profile,
          "ACS meter: binary packets of plausible spectra for a device file",
          {{"--device", "FILE", "the meter's device file", true},
           {"--corrupt-every", "N",
            "spoil the checksum of every Nth packet (default 100, 0 never)"}},
          "selkora-sim acs --device acs305.dev --pty /tmp/ttyACS"}},
        {"corvex",
         {make_corvex_profile,
          "Corvex radiometer: text frames of two heads, the command console and its file system",
          {{"--prt-sn", "N", "serial number of the port head, FRMPRTSN (default 1001, 0 off)"},
           {"--sbd-sn", "N", "serial number of the starboard head, FRMSBDSN (default 1002)"},
           {"--files", "DIR", "the instrument's file system (default a small seeded tree)"},
           {"--quillet", "", "one MRDDI4 irradiance frame a second as well"}},
          "selkora-sim corvex --pty /tmp/ttyCVX --quillet --split"}},
        {"apogee",
         {make_apogee_profile,
          "Apogee quantum sensor: answers Modbus RTU register reads with a PAR reading (--pty); "
          "with --count N, answers N requests, then stays silent",
          {{"--address", "N", "the sensor's slave address (default 1)"},
           {"--corrupt-every", "N", "spoil the CRC of every Nth reply (default 0, never)"}},
          "selkora-sim apogee --pty /tmp/ttyPAR"}},
        {"dataq",
         {make_dataq_profile,
          "DATAQ DI-1100: echoes commands, streams the scan list's voltages after start (--pty)",
          {{"--corrupt-every", "N", "put a non-number in every Nth line (default 0, never)"}},
          "selkora-sim dataq --pty /tmp/ttyDATAQ --rate 10"}},
        {"generic",
         {make_generic_profile,
          "ASCII lines count,temp,cond,pres,status (the demo configuration's instrument)",
          {{"--corrupt-every", "N", "make every Nth line unreadable (default 0, never)"}},
          "selkora-sim generic --pty /tmp/ttySIM --rate 4"}},
        {"meridane",
         {make_meridane_profile,
          "Meridane-format radiometer: frames of every definition file in turn",
          {{"--cal", "PATH",
            "a .cal/.tdf definition file, a folder of them or a .sip archive\n"
            "(repeat for every frame type; at least one)",
            true},
           {"--corrupt-every", "N",
            "spoil the checksum of every Nth fixed-length frame that has one\n(default 0, never)"}},
          "selkora-sim meridane --cal HyperOCR.sip --pty /tmp/ttyMRD"}},
        {"hyperbb",
         {make_hyperbb_profile,
          "HyperBB: one line per calibration wavelength after \"scan\", until control-C",
          {{"--temperature", "FILE",
            "the temperature calibration (MAT-file) whose wavelengths are scanned", true},
           {"--format", "NAME", "legacy, advanced or light (default advanced)"},
           {"--corrupt-every", "N",
            "spoil every Nth line in turn: another format's field count, a\nmalformed number, "
            "an uncalibrated wavelength, a lone CR\n(default 50, 0 never)"}},
          "selkora-sim hyperbb --temperature HyperBB8_TempCal.mat --pty /tmp/ttyHBB"}},
        {"nmea",
         {make_nmea_profile,
          "NMEA 0183 receiver on a moving ship: GGA, RMC, VTG, HDT, ZDA, GSA in turn",
          {{"--bad-checksum-every", "N",
            "give every Nth sentence a wrong checksum (default 50, 0 never)"}},
          "selkora-sim nmea --pty /tmp/ttyGPS"}},
        {"taratsg",
         {make_taratsg_profile,
          "TaraTSG thermosalinograph: t1, c1, s, sv, t2 lines once a second",
          {{"--corrupt-every", "N", "put a non-number in every Nth line (default 0, never)"}},
          "selkora-sim taratsg --udp 127.0.0.1:5005"}},
        {"hydroscat",
         {make_hydroscat_profile,
          "HydroScat: answers its commands, D/T/H packets between START and STOP (two-way)",
          {{"--cal", "FILE", "the instrument's calibration file", true},
           {"--corrupt-every", "N", "spoil the checksum of every Nth packet (default 0, never)"}},
          "selkora-sim hydroscat --cal HS6.cal --pty /tmp/ttyHS"}},
        {"ontrak",
         {make_ontrak_profile,
          "Ontrak ADU: answers 8-byte reports, flow counters, relays, analog input (two-way)",
          {{"--flow", "LPM[,...]", "flow of each counter channel, L/min (default 3.0)"},
           {"--k-factor", "K[,...]", "pulses per US gallon of each counter (default 1381)"},
           {"--low-flow-after", "S", "every flow is 1.0 L/min from S s after the first RC"}},
          "selkora-sim ontrak --pty /tmp/ttyADU --flow 3.0,2.5"}},
        {"lisst",
         {make_lisst_profile,
          "LISST-100X: answers each GX with a block of 40 integers and its prompt (polled); "
          "answers come 1/HZ seconds after each GX (--rate, default 1)",
          {{"--corrupt-every", "N", "every Nth answer holds 39 values (default 50, 0 never)"},
           {"--drop-every", "N", "leave every Nth GX unanswered (default 0, never)"},
           {"--echo", "", "echo GX before each answer"}},
          "selkora-sim lisst --pty /tmp/ttyLISST"}},
        {"sunav1",
         {make_sunav1_profile,
          "SUNA V1: full ASCII frames of 241 fields, light and dark",
          {{"--dark-every", "N", "every Nth frame is a dark frame (default 10, 0 never)"},
           {"--corrupt-every", "N",
            "spoil every Nth frame in turn: a field short, a non-numeric\ninteger, an empty "
            "integer, an unknown type (default 50, 0 never)"}},
          "selkora-sim sunav1 --pty /tmp/ttySUNA"}},
        {"sunav2",
         {make_sunav2_profile,
          "SUNA V2: full ASCII frames of 286 fields, light and dark",
          {{"--dark-every", "N", "every Nth frame is a dark frame (default 10, 0 never)"},
           {"--corrupt-every", "N",
            "spoil every Nth frame in turn: a field short, a non-numeric\ninteger, an empty "
            "integer, an unknown type (default 50, 0 never)"}},
          "selkora-sim sunav2 --udp 127.0.0.1:5000 --rate 2"}},
    };
    // The same table on every call.
    return table;
}

} // namespace selkora::sim
