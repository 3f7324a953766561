// selkora-convert reparse: raw text logs re-read through the driver of a configured entry, set up
// but never connected, into what its products log would hold (RAWFILE.csv beside each input):
// DATAQ logs recomputed with corrected equations, NMEA logs re-read for other fields.
#include "common/cfg.h"
#include "common/diag_log.h"
#include "common/program_directory.h"
#include "common/utc_time.h"
#include "instruments/driver_table.h"
#include "tools/convert/subcommands.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>

namespace selkora::convert {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t TIME_FIELD_LENGTH = 23; // "yyyy/mm/dd HH:MM:SS.fff"
const std::set<std::string> MODULES = {"generic", "dataq", "nmea", "taratsg"};

struct ReparseOptions {
    std::string config;
    std::string instrument;
    std::vector<fs::path> raw_files;
};

struct Counts {
    std::size_t records = 0, rows = 0, corrupted = 0;
};

// Writes RAWFILE.csv through a hidden partial file, so that a failure never leaves half a file
// under the final name. Throws IoError when a file cannot be read or written.
Counts reparse_file(Instrument& instrument, const fs::path& raw_file) {
    std::ifstream in(raw_file, std::ios::binary);
    if (!in)
        throw IoError("cannot read " + raw_file.string());
    const fs::path target = raw_file.string() + ".csv";
    const fs::path partial = target.parent_path() / ("." + target.filename().string() + ".part");
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    if (!out)
        throw IoError("cannot write " + partial.string());
    const Log& products = *instrument.products_log();
    out << products.header_text();
    Counts counts;
    std::string line;
    for (std::size_t number = 0; std::getline(in, line); ++number) {
        const auto time =
            line.size() > TIME_FIELD_LENGTH && line[TIME_FIELD_LENGTH] == ','
                ? parse_utc_millis(std::string_view(line).substr(0, TIME_FIELD_LENGTH))
                : std::nullopt;
        if (!time) {
            if (number >= 2) // past the two header lines
                ++counts.corrupted;
            continue;
        }
        ++counts.records;
        try {
            const List row = instrument.parse(std::string_view(line).substr(TIME_FIELD_LENGTH + 1));
            if (row.empty())
                continue;
            out << products.format_record(row, *time);
            ++counts.rows;
        } catch (const std::exception&) {
            ++counts.corrupted;
        }
    }
    out.close();
    if (!out || in.bad()) {
        fs::remove(partial);
        throw IoError("cannot write " + target.string());
    }
    fs::rename(partial, target);
    return counts;
}

// The entry's driver, set up; nullptr after telling why on `err`.
std::unique_ptr<Instrument> set_up_driver(const ReparseOptions& options, InstrumentSignals& signal,
                                          std::ostream& err) {
    try {
        Cfg cfg(configuration_file(options.config));
        cfg.read();
        const std::string uuid = cfg.resolve(options.instrument);
        if (uuid.empty()) {
            err << "No configured instrument " << options.instrument << " in "
                << cfg.file().string() << "\n";
            return nullptr;
        }
        const Map& entry = cfg.instruments.at(uuid).as_map();
        const Value* module = entry.find("module");
        if (!module || !module->is_text() || !MODULES.count(module->as_text())) {
            err << "selkora-convert reparse: the instrument's module has no text raw log to "
                   "re-read (generic, dataq, nmea or taratsg)\n";
            return nullptr;
        }
        return make_instrument(uuid, entry, signal);
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return nullptr;
    }
}

int run_reparse(const ReparseOptions& options, std::ostream& out, std::ostream& err) {
    // Notes of the drivers go to the diagnostic log, not between the report's lines.
    diag::set_console_enabled(false);
    register_signal_types();
    InstrumentSignals signal;
    const auto instrument = set_up_driver(options, signal, err);
    if (!instrument)
        return EXIT_FAILED;
    int status = EXIT_OK;
    for (const auto& raw_file : options.raw_files) {
        try {
            const Counts counts = reparse_file(*instrument, raw_file);
            out << raw_file.string() << ": " << counts.records << " records, " << counts.rows
                << " rows, " << counts.corrupted << " corrupted\n";
        } catch (const std::exception& e) {
            err << "selkora-convert reparse: " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace

Runner declare_reparse(CLI::App& command) {
    auto options = std::make_shared<ReparseOptions>();
    cli::option(command, "--config", options->config, "FILE",
                "the configuration file that holds the instrument\n"
                "(default: selkora_cfg.json beside the program)");
    cli::argument(command, "INSTRUMENT", options->instrument,
                  "the entry's UUID or position; its driver is set up, never opened")
        ->required();
    cli::arguments(command, "RAWFILE", options->raw_files,
                   "the logger's raw text logs; each gives RAWFILE.csv beside it")
        ->required();
    return
        [options](std::ostream& out, std::ostream& err) { return run_reparse(*options, out, err); };
}

} // namespace selkora::convert
