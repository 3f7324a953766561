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

int run_lisst(const LISSTOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<lisst::LISSTParser> parser;
    try {
        parser.emplace(options.files.at("--device"), options.files.at("--ini"),
                       options.files.at("--dcal"), options.files.at("--zsc"));
    } catch (const std::exception& e) {
        err << "selkora-convert lisst: cannot load the calibration files: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    int status = EXIT_OK;
    for (const auto& file : options.raw_files) {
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

} // namespace

Runner declare_lisst(CLI::App& command) {
    auto options = std::make_shared<LISSTOptions>();
    const std::pair<const char*, const char*> FILES[] = {
        {"--device", "the instrument's device file, InstrumentData.txt"},
        {"--ini", "the initialization file, LISST.INI"},
        {"--dcal", "the ring-area file"},
        {"--zsc", "the background (zero scatter) file"},
    };
    for (const auto& [name, what] : FILES)
        cli::option(command, name, options->files[name], "FILE", what)->required();
    cli::arguments(command, "RAWFILE", options->raw_files,
                   "the driver's raw text logs; each gives RAWFILE.dat beside it")
        ->required();
    return
        [options](std::ostream& out, std::ostream& err) { return run_lisst(*options, out, err); };
}

} // namespace selkora::convert
