#pragma once
// The subcommands of selkora-convert. Each takes the arguments after its name, writes its
// report to `out` and its warnings and errors to `err`, and returns the exit code.
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace selkora::convert {

using Arguments = std::vector<std::string>;

struct Subcommand {
    std::string_view name;
    std::string_view usage; // the arguments, after "selkora-convert <name>"
    std::string_view summary;
    int (*run)(const Arguments& args, std::ostream& out, std::ostream& err);
};

// Exit codes shared by every subcommand.
constexpr int EXIT_OK = 0;
constexpr int EXIT_FAILED = 1; // some input could not be converted
constexpr int EXIT_USAGE = 2;

int run_mrdview(const Arguments& args, std::ostream& out, std::ostream& err);
int run_acs(const Arguments& args, std::ostream& out, std::ostream& err);
int run_corvex_frames(const Arguments& args, std::ostream& out, std::ostream& err);
int run_corvex_binary(const Arguments& args, std::ostream& out, std::ostream& err);

inline constexpr std::string_view ACS_USAGE =
    "--device FILE [--auxiliaries] [--format auto|capture|log] BINFILE...";

inline constexpr Subcommand SUBCOMMANDS[] = {
    {"mrdview", "[--immersed] --cal PATH [--cal PATH ...] RAWFILE...",
     "MrdView raw files to one CSV file per frame type", run_mrdview},
    {"acs", ACS_USAGE, "ACS captures or binary raw logs to calibrated CSV files (BINFILE.dat)",
     run_acs},
    {"corvex-frames",
     "--kind pfw|ffw|rudics|selkora|tiller [--skip-bytes N] [--out DIR] "
     "[--dark interpolate|mean|median|manufacturer|zero] [--dark-window N] [--cal PATH]... "
     "[--wl-reg FILE.cgs --grid START:STOP:STEP [--interp METHOD] [--max-nan N|nan]] FILE...",
     "Corvex recordings to one CSV file per frame table and their metadata (STEM_meta.json)",
     run_corvex_frames},
    {"corvex-binary", "--kind tiller|selkora [--out DIR] FILE...",
     "Corvex text recordings rewritten as binary MrdView files (STEM.raw) for Brosnel",
     run_corvex_binary},
};

} // namespace selkora::convert
