// selkora-convert acs: captures of an ACS meter's stream, or the logger's own binary raw logs of
// one, to calibrated CSV files (FILE.dat beside each input).
#include "codecs/acs/acs.h"
#include "codecs/acs/convert_bin_to_csv.h"
#include "codecs/acs/driver_log.h"
#include "tools/convert/subcommands.h"

#include <filesystem>
#include <optional>

namespace selkora::convert {
namespace {

enum class Format { automatic, capture, log };

struct ACSOptions {
    std::filesystem::path device_file;
    bool auxiliaries = false;
    Format format = Format::automatic;
    std::vector<std::filesystem::path> bin_files;
};

std::optional<Format> parse_format(const std::string& text) {
    if (text == "auto")
        return Format::automatic;
    if (text == "capture")
        return Format::capture;
    if (text == "log")
        return Format::log;
    return std::nullopt;
}

std::optional<ACSOptions> parse_options(const Arguments& args, std::ostream& err) {
    ACSOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool has_value = i + 1 < args.size();
        if (arg == "--device" && has_value) {
            options.device_file = args[++i];
        } else if (arg == "--auxiliaries") {
            options.auxiliaries = true;
        } else if (arg == "--format" && has_value) {
            const auto format = parse_format(args[++i]);
            if (!format) {
                err << "selkora-convert acs: --format takes auto, capture or log\n";
                return std::nullopt;
            }
            options.format = *format;
        } else if (arg.starts_with("-") && arg != "-") {
            err << "selkora-convert acs: unknown option or missing value: " << arg << "\n";
            return std::nullopt;
        } else {
            options.bin_files.emplace_back(arg);
        }
    }
    if (options.device_file.empty() || options.bin_files.empty()) {
        err << "selkora-convert acs: needs --device FILE and at least one BINFILE\n";
        return std::nullopt;
    }
    return options;
}

// Converts one file; returns (good, bad) packet counts.
std::pair<std::size_t, std::size_t> convert_file(const ACSOptions& options, const acs::ACS& acs,
                                                 const std::filesystem::path& file, bool& as_log) {
    as_log = options.format == Format::log ||
             (options.format == Format::automatic &&
              acs::detect_file_format(acs, file) == acs::BinFormat::driver_log);
    if (as_log) {
        const acs::ConvertLogToCSV converter(options.device_file, file, std::nullopt,
                                             options.auxiliaries);
        return {converter.counter_good, converter.counter_bad};
    }
    const acs::ConvertBinToCSV converter(options.device_file, file, std::nullopt,
                                         options.auxiliaries);
    return {converter.counter_good, converter.counter_bad};
}

} // namespace

int run_acs(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<ACSOptions> options = parse_options(args, err);
    if (!options) {
        err << "usage: selkora-convert acs " << ACS_USAGE << "\n";
        return EXIT_USAGE;
    }
    std::optional<acs::ACS> acs;
    try {
        acs.emplace(options->device_file);
    } catch (const std::exception& e) {
        err << "selkora-convert acs: cannot load the device file: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    int status = EXIT_OK;
    for (const auto& file : options->bin_files) {
        try {
            bool as_log = false;
            const auto [good, bad] = convert_file(*options, *acs, file, as_log);
            out << file.string() << ": " << (as_log ? "logger's raw log" : "capture") << ", "
                << good << " packets converted, " << bad << " bad packets, to " << file.string()
                << ".dat\n";
        } catch (const std::exception& e) {
            // One unreadable file does not stop the others.
            err << file.string() << ": error: " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace selkora::convert
