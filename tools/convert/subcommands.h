#pragma once
// The subcommands of selkora-convert. Each declares its options and arguments on its own
// subcommand of the command line and gives back what runs it once they are parsed: the runner
// writes its report to `out`, its warnings and errors to `err`, and returns the exit status.
#include "common/command_line.h"

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::convert {

using Runner = std::function<int(std::ostream& out, std::ostream& err)>;

// One subcommand with the texts `selkora-convert [NAME] --help` prints besides its options.
struct Subcommand {
    std::string_view name;
    std::string_view summary; // one line
    std::string_view example; // one command line, without "selkora-convert"
    Runner (*declare)(CLI::App& command);
};

// Exit statuses shared by every subcommand.
constexpr int EXIT_OK = cli::EXIT_OK;
constexpr int EXIT_FAILED = cli::EXIT_FAILED; // some input could not be converted
constexpr int EXIT_USAGE = cli::EXIT_USAGE;

Runner declare_mrdview(CLI::App& command);
Runner declare_acs(CLI::App& command);
Runner declare_hyperbb(CLI::App& command);
Runner declare_hydroscat(CLI::App& command);
Runner declare_lisst(CLI::App& command);
Runner declare_reparse(CLI::App& command);
Runner declare_corvex_frames(CLI::App& command);
Runner declare_corvex_binary(CLI::App& command);

inline const Subcommand SUBCOMMANDS[] = {
    {"mrdview", "MrdView raw files to one CSV file per frame type",
     "mrdview --cal calibration/HED123.sip data/HED123_20240315.raw", declare_mrdview},
    {"acs", "ACS captures or binary raw logs to calibrated CSV files (BINFILE.dat)",
     "acs --device ACS301.dev logs/ACS301_20240315_093005.bin", declare_acs},
    {"hyperbb", "HyperBB raw text logs calibrated again into products logs (RAWFILE.dat)",
     "hyperbb --plaque HBB8_Plaque.mat --temperature HBB8_Temp.mat logs/HBB8005_20240315.raw",
     declare_hyperbb},
    {"hydroscat", "HydroScat captures or raw text logs to calibrated CSV files (RAWFILE.dat)",
     "hydroscat --cal HS6.cal logs/HydroScat_20240315_093005.raw", declare_hydroscat},
    {"lisst", "LISST-100X raw text logs to beta at the 32 angles (RAWFILE.dat)",
     "lisst --device InstrumentData.txt --ini LISST.INI --dcal Ringarea_1234.asc --zsc "
     "factory_zsc_1234.asc logs/LISST1234_20240315_093005.raw",
     declare_lisst},
    {"reparse",
     "raw text logs re-read through a configured entry's driver (generic, dataq, nmea, taratsg) "
     "to its products CSV (RAWFILE.csv)",
     "reparse --config selkora_cfg.json 0 logs/DATAQ001_20240315_093005.raw", declare_reparse},
    {"corvex-frames",
     "Corvex recordings to one CSV file per frame table and their metadata (STEM_meta.json)",
     "corvex-frames --kind selkora --dark interpolate --cal cal/ logs/CVX1001_20240315_093005.raw",
     declare_corvex_frames},
    {"corvex-binary",
     "Corvex text recordings rewritten as binary MrdView files (STEM.raw) for Brosnel",
     "corvex-binary --kind tiller --out binary/ bench/LOG_0001.txt", declare_corvex_binary},
};

} // namespace selkora::convert
