#pragma once
// The processing of selkora-process: Corvex recordings to calibrated L1A data in netCDF and CSV
// files, one recording after the other, each written whole or not at all.
#include "corvex/corvex.h"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace selkora::process {

// What the command line chose; the defaults are those of the program.
struct ProcessOptions {
    std::string kind; // pfw, ffw, rudics, selkora, tiller
    std::filesystem::path cal;
    std::optional<int> sn;
    std::optional<int> prt_sn;
    std::optional<int> stb_sn;
    std::optional<int> crn_sn;
    std::size_t skip_bytes = 0;
    std::string dark = "interpolate";
    int dark_window = 5;
    std::string ssl = "zong06";
    std::optional<std::filesystem::path> anc;
    bool shape = false;
    std::int64_t saturation = 65535;
    std::vector<std::string> profile_flags;
    int platform = 0;
    std::string site;
    std::string deployment;
    std::optional<std::string> mode; // default by kind: NRT for rudics, DM for pfw, FF otherwise
    bool write_nc = true;
    bool write_csv = true;
    std::optional<std::filesystem::path> out;
    bool quiet = false;
    std::vector<std::filesystem::path> files;
};

// The recordings the files make: pfw, all files together; otherwise one each.
std::vector<std::vector<std::filesystem::path>> recordings(const ProcessOptions& options);

// The instrument of the calibration: from Properties.txt when the package holds one (the serial
// options override it), else from the serial options. Warnings go to `warn`. Throws with the
// reason when it cannot be built.
corvex::Corvex load_instrument(const ProcessOptions& options, const meridane::WarningHandler& warn);

// Writes the files of every recording; reports to `out` and `err` as the program does. The
// exit status: 0 all written, 1 some recording failed.
int process_all(const ProcessOptions& options, corvex::Corvex& corvex, std::string& warn_name,
                std::ostream& out, std::ostream& err);

} // namespace selkora::process
