// selkora-convert mrdview: MrdView raw files to the CSV files of MrdViewRawToCSV.
#include "codecs/meridane/errors.h"
#include "codecs/meridane/mrdview_to_csv.h"
#include "tools/convert/subcommands.h"

#include "common/errors.h"

#include <filesystem>
#include <optional>

namespace selkora::convert {
namespace {

// An unset out_dir puts each recording's CSV files beside it. definitions is filled by the runner
// from the --cal values, not by the parser.
struct MrdViewOptions {
    bool immersed = false;
    std::optional<std::filesystem::path> out_dir;
    std::vector<std::filesystem::path> definitions;
    std::vector<std::filesystem::path> raw_files;
};

int run_mrdview(const MrdViewOptions& options, std::ostream& out, std::ostream& err) {
    // warn captures current by reference. Warnings raised while converting therefore name the file
    // in hand, and warnings raised while loading print with an empty name.
    std::string current;
    const auto warn = [&](const std::string& message) {
        err << current << ": warning: " << message << "\n";
    };
    std::optional<meridane::MrdViewRawToCSV> converter;
    try {
        converter.emplace(options.definitions, std::nullopt, options.immersed, warn);
    } catch (const std::exception& e) {
        err << "selkora-convert mrdview: cannot load definitions: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    // The output folder, with its parents, is created once before any recording is read. An error
    // here ends the run.
    if (options.out_dir) {
        std::error_code error;
        std::filesystem::create_directories(*options.out_dir, error);
        if (error) {
            err << "selkora-convert mrdview: cannot create " << options.out_dir->string() << ": "
                << error.message() << "\n";
            return EXIT_FAILED;
        }
    }
    int status = EXIT_OK;
    for (const auto& raw : options.raw_files) {
        current = raw.string();
        try {
            converter->run(raw, options.out_dir);
            // The counts are read from the converter right after its run on this file.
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

} // namespace

Runner declare_mrdview(CLI::App& command) {
    auto options = std::make_shared<MrdViewOptions>();
    // The --cal values are collected as strings in a vector of their own. They are copied into
    // options->definitions as paths only when the runner is called, after parsing.
    auto definitions = std::make_shared<std::vector<std::string>>();
    cli::repeated_option(command, "--cal", *definitions, "PATH",
                         "a definition file (.cal, .tdf), a folder of them or a .sip/.zip "
                         "archive;\nrepeat it for every frame type of the recording")
        ->required();
    cli::flag(command, "--immersed", options->immersed,
              "apply the immersion coefficients (default: in air)");
    cli::option(command, "--out-dir", options->out_dir, "DIR",
                "write the CSV files in DIR (default: beside each recording)");
    cli::arguments(command, "RAWFILE", options->raw_files,
                   "recordings; NAME.raw gives NAME_<frame header>.csv")
        ->required();
    return [options, definitions](std::ostream& out, std::ostream& err) {
        // assign replaces the previous contents, so calling the runner twice does not duplicate
        // the definitions.
        options->definitions.assign(definitions->begin(), definitions->end());
        return run_mrdview(*options, out, err);
    };
}

} // namespace selkora::convert
