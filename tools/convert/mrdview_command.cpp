// selkora-convert mrdview: MrdView raw files to the CSV files of MrdViewRawToCSV.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/mrdview_to_csv.h"
#include "tools/convert/subcommands.h"

#include "common/errors.h"

#include <filesystem>
#include <optional>

namespace selkora::convert {
namespace {

struct MrdViewOptions {
    bool immersed = false;
    std::optional<std::filesystem::path> out_dir;
    std::vector<std::filesystem::path> definitions;
    std::vector<std::filesystem::path> raw_files;
};

std::optional<MrdViewOptions> parse_options(const Arguments& args, std::ostream& err) {
    MrdViewOptions options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--immersed") {
            options.immersed = true;
        } else if (arg == "--cal") {
            if (i + 1 == args.size()) {
                err << "selkora-convert mrdview: --cal needs a path\n";
                return std::nullopt;
            }
            options.definitions.emplace_back(args[++i]);
        } else if (arg == "--out-dir") {
            if (i + 1 == args.size()) {
                err << "selkora-convert mrdview: --out-dir needs a folder\n";
                return std::nullopt;
            }
            options.out_dir = args[++i];
        } else if (arg.starts_with("--cal=")) {
            options.definitions.emplace_back(arg.substr(6));
        } else if (arg.starts_with("-") && arg != "-") {
            err << "selkora-convert mrdview: unknown option " << arg << "\n";
            return std::nullopt;
        } else {
            options.raw_files.emplace_back(arg);
        }
    }
    if (options.definitions.empty() || options.raw_files.empty()) {
        err << "selkora-convert mrdview: needs at least one --cal PATH and one RAWFILE\n";
        return std::nullopt;
    }
    return options;
}

} // namespace

int run_mrdview(const Arguments& args, std::ostream& out, std::ostream& err) {
    const std::optional<MrdViewOptions> options = parse_options(args, err);
    if (!options) {
        err << "usage: selkora-convert " << SUBCOMMANDS[0].name << " " << SUBCOMMANDS[0].usage
            << "\n";
        return EXIT_USAGE;
    }
    std::string current;
    const auto warn = [&](const std::string& message) {
        err << current << ": warning: " << message << "\n";
    };
    std::optional<meridane::MrdViewRawToCSV> converter;
    try {
        converter.emplace(options->definitions, std::nullopt, options->immersed, warn);
    } catch (const std::exception& e) {
        err << "selkora-convert mrdview: cannot load definitions: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    if (options->out_dir) {
        std::error_code error;
        std::filesystem::create_directories(*options->out_dir, error);
        if (error) {
            err << "selkora-convert mrdview: cannot create " << options->out_dir->string() << ": "
                << error.message() << "\n";
            return EXIT_FAILED;
        }
    }
    int status = EXIT_OK;
    for (const auto& raw : options->raw_files) {
        current = raw.string();
        try {
            converter->run(raw, options->out_dir);
            out << current << ": " << converter->frames_received() << " frames received, "
                << converter->frames_parsed() << " frames parsed\n";
        } catch (const std::exception& e) {
            // One unreadable file does not stop the others.
            err << current << ": error: " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace selkora::convert
