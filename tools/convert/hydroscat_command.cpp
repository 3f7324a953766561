// selkora-convert hydroscat: HydroScat captures, or the logger's raw text logs of one, to
// calibrated comma-separated files (RAWFILE.dat beside each input).
#include "codecs/hydroscat/hydroscat.h"
#include "tools/convert/subcommands.h"

#include <filesystem>
#include <fstream>
#include <optional>

namespace selkora::convert {
namespace {

// The parsed command line of this subcommand. declare_hydroscat fills it through the shared
// pointer that the runner captures, so the fields hold the parsed values by the time run_hydroscat
// reads them.
struct HydroScatOptions {
    std::filesystem::path calibration_file;
    bool cal_header = false;
    std::vector<std::filesystem::path> raw_files;
};

// The lines of a capture, or of the logger's raw text log without its header and time field.
class FileChannel final : public hydroscat::LineChannel {
public:
    // The first line is read at once to tell the two inputs apart. A raw log opens with
    // "time,packet" (with or without the CR of a CR LF end), and its next line, the units, is
    // dropped. A capture's first line is a data line, so it is kept in first_ and read_line hands
    // it out before reading on. An empty stream sets neither, and the first read ends the input.
    explicit FileChannel(std::istream& in) : in_(in) {
        std::string first;
        if (std::getline(in_, first)) {
            raw_log_ = first == "time,packet" || first == "time,packet\r";
            if (raw_log_)
                std::getline(in_, first); // the units line
            else
                first_ = first;
        }
    }

    // Anything meant for the instrument is dropped, because the lines come from a file.
    void write(std::string_view) override {}

    std::optional<std::string> read_line() override {
        std::string line;
        if (first_) {
            line = std::move(*first_);
            first_.reset();
        } else if (!std::getline(in_, line)) {
            // Recorded so that stopped() reports the end to the HydroScat loop once the stream is
            // spent.
            ended_ = true;
            return std::nullopt;
        }
        if (raw_log_)
            line.erase(0, line.find(',') == std::string::npos ? line.size() : line.find(',') + 1);
        return line;
    }

    bool stopped() const override { return ended_; }
    bool raw_log() const { return raw_log_; }

private:
    std::istream& in_;
    std::optional<std::string> first_;
    bool raw_log_ = false;
    bool ended_ = false;
};

// Converts one file into FILE.dat, written beside it under a temporary name first.
hydroscat::ConversionCounts convert_file(const HydroScatOptions& options,
                                         const hydroscat::Calibration& calibration,
                                         const std::filesystem::path& file, bool& raw_log) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read the file");
    // The input's full name is kept and extended, so "a.raw" gives "a.raw.dat", written first as
    // "a.raw.dat.part".
    const std::filesystem::path target = file.string() + ".dat";
    const std::filesystem::path partial = target.string() + ".part";
    hydroscat::ConversionCounts counts;
    {
        std::ofstream out(partial, std::ios::binary);
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
        FileChannel channel(in);
        // raw_log is an out-parameter so the report can name the kind of input even though the
        // channel is local to this block.
        raw_log = channel.raw_log();
        hydroscat::Settings settings;
        settings.output_cal_header = options.cal_header;
        hydroscat::HydroScat hydroscat(calibration, &channel, &out, ",", settings, nullptr, false);
        hydroscat.run();
        counts = hydroscat.counts();
        // Checked after the run, so a write failure throws before the rename. The ".part" file is
        // then left beside the input, and no ".dat" file appears.
        if (!out)
            throw std::runtime_error("cannot write " + partial.string());
    }
    // The inner block has already closed the stream, so the rename moves a finished file. An
    // existing FILE.dat is replaced, as std::filesystem::rename does for a file.
    std::filesystem::rename(partial, target);
    return counts;
}

int run_hydroscat(const HydroScatOptions& options, std::ostream& out, std::ostream& err) {
    hydroscat::Calibration calibration;
    try {
        calibration = hydroscat::Calibration::read(options.calibration_file);
    } catch (const std::exception& e) {
        err << "selkora-convert hydroscat: cannot load the calibration file: " << e.what() << "\n";
        // A calibration that cannot be read ends the run before any input is opened.
        return EXIT_FAILED;
    }
    int status = EXIT_OK;
    for (const auto& file : options.raw_files) {
        try {
            bool raw_log = false;
            const auto counts = convert_file(options, calibration, file, raw_log);
            out << file.string() << ": " << (raw_log ? "logger's raw log" : "capture") << ", "
                << counts.records << " records written, " << counts.skipped << " lines skipped, to "
                << file.string() << ".dat\n";
        } catch (const std::exception& e) {
            // One unreadable file does not stop the others.
            err << file.string() << ": error: " << e.what() << "\n";
            // The failure is remembered, so the exit status is EXIT_FAILED even when later files
            // convert.
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace

// The options are held in a shared_ptr because the returned runner outlives this call, and the
// parser writes the values into the same object in between.
Runner declare_hydroscat(CLI::App& command) {
    auto options = std::make_shared<HydroScatOptions>();
    cli::option(command, "--cal", options->calibration_file, "FILE",
                "the instrument's calibration file")
        ->required();
    cli::flag(command, "--cal-header", options->cal_header,
              "begin each output with the calibration sections (default: not)");
    cli::arguments(command, "RAWFILE", options->raw_files,
                   "captures or the logger's raw text logs; each gives RAWFILE.dat beside it")
        ->required();
    return [options](std::ostream& out, std::ostream& err) {
        return run_hydroscat(*options, out, err);
    };
}

} // namespace selkora::convert
