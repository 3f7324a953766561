#pragma once
// The subcommands of selkora-convert. Each takes the arguments after its name, writes its
// report to `out` and its warnings and errors to `err`, and returns the exit code.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::convert {

using Arguments = std::vector<std::string>;

// One subcommand with the texts `selkora-convert [NAME] --help` prints.
struct Subcommand {
    std::string_view name;
    std::string_view usage;   // the arguments, after "selkora-convert <name>"
    std::string_view summary; // one line
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
    std::string_view options = {}; // lines "  --option  what it does (default)", each ending "\n"
    std::string_view example = {}; // one command line, without "selkora-convert"
};

// Exit codes shared by every subcommand.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1; // some input could not be converted
constexpr int EXIT_USAGE = 2;

int run_mrdview(const Arguments& args, std::ostream& out, std::ostream& err);
int run_acs(const Arguments& args, std::ostream& out, std::ostream& err);
int run_hyperbb(const Arguments& args, std::ostream& out, std::ostream& err);
int run_hydroscat(const Arguments& args, std::ostream& out, std::ostream& err);
int run_lisst(const Arguments& args, std::ostream& out, std::ostream& err);
int run_reparse(const Arguments& args, std::ostream& out, std::ostream& err);
int run_corvex_frames(const Arguments& args, std::ostream& out, std::ostream& err);
int run_corvex_binary(const Arguments& args, std::ostream& out, std::ostream& err);

inline constexpr std::string_view ACS_USAGE =
    "--device FILE [--auxiliaries] [--format auto|capture|log] BINFILE...";
inline constexpr std::string_view HYDROSCAT_USAGE = "--cal FILE [--cal-header] RAWFILE...";

inline constexpr std::string_view HYPERBB_USAGE =
    "--plaque FILE.mat --temperature FILE.mat [--format legacy|advanced|light] RAWFILE...";

inline constexpr std::string_view LISST_USAGE =
    "--device FILE --ini FILE --dcal FILE --zsc FILE RAWFILE...";

inline constexpr Subcommand SUBCOMMANDS[] = {
    {"mrdview", "[--immersed] [--out-dir DIR] --cal PATH [--cal PATH ...] RAWFILE...",
     "MrdView raw files to one CSV file per frame type", run_mrdview,
     "  --cal PATH       a definition file (.cal, .tdf), a folder of them or a .sip/.zip archive;\n"
     "                   repeat it for every frame type of the recording (required)\n"
     "  --immersed       apply the immersion coefficients (default: in air)\n"
     "  --out-dir DIR    write the CSV files in DIR (default: beside each recording)\n"
     "  RAWFILE...       recordings; NAME.raw gives NAME_<frame header>.csv\n",
     "mrdview --cal calibration/HED123.sip data/HED123_20240315.raw"},
    {"acs", ACS_USAGE, "ACS captures or binary raw logs to calibrated CSV files (BINFILE.dat)",
     run_acs,
     "  --device FILE    the meter's device file (required)\n"
     "  --auxiliaries    add the internal and external temperatures (default: c and a only)\n"
     "  --format F       auto, capture or log: a capture of the meter's stream or the logger's\n"
     "                   own .bin raw log (default auto: told from the file)\n"
     "  BINFILE...       inputs; each gives BINFILE.dat beside it\n",
     "acs --device ACS301.dev logs/ACS301_20240315_093005.bin"},
    {"hyperbb", HYPERBB_USAGE,
     "HyperBB raw text logs calibrated again into products logs (RAWFILE.dat)", run_hyperbb,
     "  --plaque FILE    the plaque calibration (MAT-file, required)\n"
     "  --temperature FILE  the temperature calibration (MAT-file, required)\n"
     "  --format F       legacy, advanced or light, in any case (default advanced)\n"
     "  RAWFILE...       the driver's raw text logs; each gives RAWFILE.dat beside it\n",
     "hyperbb --plaque HBB8_Plaque.mat --temperature HBB8_Temp.mat logs/HBB8005_20240315.raw"},
    {"hydroscat", HYDROSCAT_USAGE,
     "HydroScat captures or raw text logs to calibrated CSV files (RAWFILE.dat)", run_hydroscat,
     "  --cal FILE       the instrument's calibration file (required)\n"
     "  --cal-header     begin each output with the calibration sections (default: not)\n"
     "  RAWFILE...       captures or the logger's raw text logs; each gives RAWFILE.dat beside it\n",
     "hydroscat --cal HS6.cal logs/HydroScat_20240315_093005.raw"},
    {"lisst", LISST_USAGE, "LISST-100X raw text logs to beta at the 32 angles (RAWFILE.dat)",
     run_lisst,
     "  --device FILE    the instrument's device file, InstrumentData.txt (required)\n"
     "  --ini FILE       the initialization file, LISST.INI (required)\n"
     "  --dcal FILE      the ring-area file (required)\n"
     "  --zsc FILE       the background (zero scatter) file (required)\n"
     "  RAWFILE...       the driver's raw text logs; each gives RAWFILE.dat beside it\n",
     "lisst --device InstrumentData.txt --ini LISST.INI --dcal Ringarea_1234.asc --zsc "
     "factory_zsc_1234.asc logs/LISST1234_20240315_093005.raw"},
    {"reparse", "--config FILE INSTRUMENT RAWFILE...",
     "raw text logs re-read through a configured entry's driver (generic, dataq, nmea, taratsg) "
     "to its products CSV (RAWFILE.csv)",
     run_reparse,
     "  --config FILE    the configuration file that holds the instrument (required)\n"
     "  INSTRUMENT       the entry's UUID or position; its driver is set up, never opened\n"
     "  RAWFILE...       the logger's raw text logs; each gives RAWFILE.csv beside it\n",
     "reparse --config selkora_cfg.json 0 logs/DATAQ001_20240315_093005.raw"},
    {"corvex-frames",
     "--kind pfw|ffw|rudics|selkora|tiller [--skip-bytes N] [--out DIR] "
     "[--dark interpolate|mean|median|manufacturer|zero] [--dark-window N] [--cal PATH]... "
     "[--wl-reg FILE.cgs --grid START:STOP:STEP [--interp METHOD] [--max-nan N|nan]] FILE...",
     "Corvex recordings to one CSV file per frame table and their metadata (STEM_meta.json)",
     run_corvex_frames,
     "  --kind K         pfw, ffw, rudics, selkora or tiller: the kind of recording (required)\n"
     "  --skip-bytes N   rudics: bytes before the first frame (default 0)\n"
     "  --out DIR        write the outputs in DIR (default: beside each input)\n"
     "  --dark M         subtract the dark: interpolate, mean, median, manufacturer or zero\n"
     "                   (default: no dark subtraction)\n"
     "  --dark-window N  frames smoothed together for the dark (default 5)\n"
     "  --cal PATH       definition file, folder or .sip for the dark subtraction (repeatable)\n"
     "  --wl-reg FILE    .cgs wavelength registration: resample the 2048-channel tables\n"
     "  --grid A:B:S     the wavelengths of the resampling, from A to B by S\n"
     "  --interp M       interpolation of the resampling (default pchip)\n"
     "  --max-nan N      widest gap bridged, in channels, or nan for any (default 35)\n"
     "  FILE...          recordings (pfw: all of them are one profile)\n",
     "corvex-frames --kind selkora --dark interpolate --cal cal/ logs/CVX1001_20240315_093005.raw"},
    {"corvex-binary", "--kind tiller|selkora [--out DIR] FILE...",
     "Corvex text recordings rewritten as binary MrdView files (STEM.raw) for Brosnel",
     run_corvex_binary,
     "  --kind K         tiller or selkora: the kind of text recording (required)\n"
     "  --out DIR        write STEM.raw in DIR (default: beside each input)\n"
     "  FILE...          recordings; the input itself is never replaced\n",
     "corvex-binary --kind tiller --out binary/ bench/LOG_0001.txt"},
};

} // namespace selkora::convert
