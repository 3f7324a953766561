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

// `automatic` means the format is detected per file.
enum class Format { automatic, capture, log };

struct ACSOptions {
    std::filesystem::path device_file;
    bool auxiliaries = false;
    Format format = Format::automatic;
    std::vector<std::filesystem::path> bin_files;
};

// Any other text maps to `automatic`; the `IsMember` check in `declare_acs` has already limited
// the text to auto, capture or log.
Format parse_format(const std::string& text) {
    return text == "capture" ? Format::capture : text == "log" ? Format::log : Format::automatic;
}

// Converts one file; returns (good, bad) packet counts.
std::pair<std::size_t, std::size_t> convert_file(const ACSOptions& options, const acs::ACS& acs,
                                                 const std::filesystem::path& file, bool& as_log) {
    // Log when asked for explicitly, or when automatic and detection finds a driver log; capture
    // in every other case. Detection runs separately for each file.
    as_log = options.format == Format::log ||
             (options.format == Format::automatic &&
              acs::detect_file_format(acs, file) == acs::BinFormat::driver_log);
    if (as_log) {
        // Nothing else is called on the converter, so its counts are read straight after
        // construction.
        const acs::ConvertLogToCSV converter(options.device_file, file, std::nullopt,
                                             options.auxiliaries);
        return {converter.counter_good, converter.counter_bad};
    }
    const acs::ConvertBinToCSV converter(options.device_file, file, std::nullopt,
                                         options.auxiliaries);
    return {converter.counter_good, converter.counter_bad};
}

// The device file is loaded once, before any input; if that fails, no file is tried and the status
// is `EXIT_FAILED`. Each input is then converted on its own, and any failure sets `EXIT_FAILED`
// while the loop goes on.
int run_acs(const ACSOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<acs::ACS> acs;
    try {
        acs.emplace(options.device_file);
    } catch (const std::exception& e) {
        err << "selkora-convert acs: cannot load the device file: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    int status = EXIT_OK;
    for (const auto& file : options.bin_files) {
        try {
            bool as_log = false;
            const auto [good, bad] = convert_file(options, *acs, file, as_log);
            out << file.string() << ": " << (as_log ? "logger's raw log" : "capture") << ", "
                << good << " packets converted, " << bad << " bad packets, to " << file.string()
                << ".dat\n";
        } catch (const std::exception& e) {
            // One unreadable file does not stop the others.
            err << file.string() << ": error: " << e.what() << "\n";
            // The status stays failed even if later files succeed.
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace

// Options live in shared pointers so the parser can fill them after this returns and the runner
// can still read them. The format is parsed as text and mapped to `Format` only when the runner is
// called.
Runner declare_acs(CLI::App& command) {
    auto options = std::make_shared<ACSOptions>();
    auto format = std::make_shared<std::string>("auto");
    cli::option(command, "--device", options->device_file, "FILE", "the meter's device file")
        ->required();
    cli::flag(command, "--auxiliaries", options->auxiliaries,
              "add the internal and external temperatures (default: c and a only)");
    cli::option(command, "--format", *format, "F",
                "auto, capture or log: a capture of the meter's stream or the logger's\n"
                "own .bin raw log (auto: told from the file)")
        ->check(CLI::IsMember({"auto", "capture", "log"}));
    cli::arguments(command, "BINFILE", options->bin_files,
                   "inputs; each gives BINFILE.dat beside it")
        ->required();
    return [options, format](std::ostream& out, std::ostream& err) {
        // Done here, not at declaration, because the string is filled only once the command line
        // is parsed.
        options->format = parse_format(*format);
        return run_acs(*options, out, err);
    };
}

} // namespace selkora::convert
