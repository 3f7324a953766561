// selkora-convert lisst: the logger's raw text logs of a LISST-100X to beta at the 32 angles
// (RAWFILE.dat beside each input); the products log holds the raw ring counts only.
#include "codecs/lisst/raw_log_conversion.h"
#include "tools/convert/subcommands.h"

#include <map>
#include <optional>

namespace selkora::convert {
namespace {

struct LISSTOptions {
    std::map<std::string, std::string> files; // --device, --ini, --dcal, --zsc
    std::vector<std::string> raw_files;
};

std::optional<LISSTOptions> parse_options(const Arguments& args, std::ostream& err) {
    LISSTOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        const bool file_option =
            arg == "--device" || arg == "--ini" || arg == "--dcal" || arg == "--zsc";
        if (file_option && i + 1 < args.size()) {
            options.files[arg] = args[++i];
        } else if (arg.starts_with("-") && arg != "-") {
            err << "selkora-convert lisst: unknown option or missing value: " << arg << "\n";
            return std::nullopt;
        } else {
            options.raw_files.push_back(arg);
        }
    }
    if (options.files.size() != 4 || options.raw_files.empty()) {
        err << "selkora-convert lisst: needs --device, --ini, --dcal, --zsc and at least one "
               "RAWFILE\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int run_lisst(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<LISSTOptions> options = parse_options(args, err);
    if (!options) {
        err << "usage: selkora-convert lisst " << LISST_USAGE << "\n";
        return EXIT_USAGE;
    }
    std::optional<lisst::LISSTParser> parser;
    try {
        parser.emplace(options->files.at("--device"), options->files.at("--ini"),
                       options->files.at("--dcal"), options->files.at("--zsc"));
    } catch (const std::exception& e) {
        err << "selkora-convert lisst: cannot load the calibration files: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    int status = EXIT_OK;
    for (const auto& file : options->raw_files) {
        try {
            const auto counts = lisst::convert_raw_log(*parser, file, file + ".dat");
            out << file << ": " << counts.converted << " packets converted, " << counts.bad
                << " bad packets, to " << file << ".dat\n";
        } catch (const std::exception& e) {
            // One unreadable file does not stop the others.
            err << file << ": error: " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace selkora::convert
