// selkora-convert hyperbb: the logger's raw text logs of a HyperBB, calibrated again (for
// example with a corrected plaque file) into the products log the driver would have written.
#include "codecs/hyperbb/parser.h"
#include "common/printf_format.h"
#include "tools/convert/subcommands.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

namespace selkora::convert {
namespace {

// data_format defaults to "advanced". The --format check accepts legacy, advanced or light in any
// case, and the text is passed as typed to the parser.
struct HyperBBOptions {
    std::string plaque_file, temperature_file, data_format = "advanced";
    std::vector<std::filesystem::path> raw_files;
};

// Joins the items with commas and no trailing separator: {"a","b"} gives "a,b", and an empty list
// gives "".
std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i ? "," : "") + items[i];
    return text;
}

class Converter {
public:
    // Built once from the parser's products columns. The header has two lines, names and then
    // units, each led by the time column. There is one printf format per column, and append_row
    // applies them by position.
    explicit Converter(const hyperbb::HyperBBParser& parser) : parser_(parser) {
        const auto columns = parser.products_columns();
        header_ = "time," + joined(columns.names) + "\nyyyy/mm/dd HH:MM:SS.fff," +
                  joined(columns.units) + "\n";
        for (const auto& precision : columns.precisions)
            formats_.push_back(PrintfFormat::parse(precision));
    }

    // Converts one raw log to `RAWFILE.dat` (through a temporary file); returns (good, bad).
    std::pair<std::size_t, std::size_t> convert(const std::filesystem::path& raw_file) {
        std::ifstream in(raw_file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot open the file");
        // The whole output is built in memory and written only after the input has been read
        // through.
        std::string out = header_;
        std::size_t good = 0, bad = 0;
        std::string record;
        while (std::getline(in, record)) {
            // The first comma splits the logger's time from the packet. Lines without a comma, and
            // the two header lines, are skipped without being counted.
            const std::size_t comma = record.find(',');
            if (comma == std::string::npos || record.starts_with("time,") ||
                record.starts_with("yyyy/"))
                continue; // a header line of the raw log
            const std::string_view packet = std::string_view(record).substr(comma + 1);
            // A line such as "t," has an empty packet and is counted neither good nor bad.
            if (packet.empty())
                continue;
            if (append_row(out, record.substr(0, comma), packet))
                ++good;
            else
                ++bad;
        }
        const std::filesystem::path target = raw_file.string() + ".dat";
        const std::filesystem::path temporary = raw_file.string() + ".dat.tmp";
        // The temporary stream is a temporary object that closes at the end of this statement, so
        // the rename below moves a complete file onto RAWFILE.dat.
        std::ofstream(temporary, std::ios::binary) << out;
        std::filesystem::rename(temporary, target);
        return {good, bad};
    }

private:
    // The products row of one packet; false (nothing appended) when the driver would count it
    // corrupted.
    bool append_row(std::string& out, const std::string& time, std::string_view packet) const {
        // The row starts with the raw log's time text as it stands.
        std::string row = time;
        try {
            const std::vector<double> frame = parser_.parse(packet);
            // An empty parse result is counted as bad, just like an exception.
            if (frame.empty())
                return false;
            const hyperbb::CalibratedFrame cal = parser_.calibrate(frame);
            // formats_[i] pairs with values[i] by position: first the frame's fields, then beta_u,
            // then bb.
            std::vector<double> values = frame;
            values.insert(values.end(), {cal.beta_u, cal.bb});
            for (std::size_t i = 0; i < values.size(); ++i) {
                row += ',';
                formats_[i].append_to(row, Value(values[i]));
            }
        } catch (const std::exception&) {
            return false;
        }
        out += row + "\n";
        return true;
    }

    // Held by reference: the parser belongs to run_hyperbb's optional, which outlives the
    // Converter.
    const hyperbb::HyperBBParser& parser_;
    std::string header_;
    std::vector<PrintfFormat> formats_;
};

int run_hyperbb(const HyperBBOptions& options, std::ostream& out, std::ostream& err) {
    std::optional<hyperbb::HyperBBParser> parser;
    try {
        // The constructor loads both calibration files. Any exception from it ends the run before
        // a raw log is read.
        parser.emplace(options.plaque_file, options.temperature_file, options.data_format);
    } catch (const std::exception& e) {
        err << "selkora-convert hyperbb: cannot load the calibration: " << e.what() << "\n";
        return EXIT_FAILED;
    }
    Converter converter(*parser);
    int status = EXIT_OK;
    for (const auto& file : options.raw_files) {
        try {
            const auto [good, bad] = converter.convert(file);
            out << file.string() << ": " << good << " packets converted, " << bad
                << " bad packets, to " << file.string() << ".dat\n";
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

// Shared ownership keeps the options alive inside the runner after this function returns. The
// parser writes into them before the runner is called.
Runner declare_hyperbb(CLI::App& command) {
    auto options = std::make_shared<HyperBBOptions>();
    cli::option(command, "--plaque", options->plaque_file, "FILE",
                "the plaque calibration (MAT-file)")
        ->required();
    cli::option(command, "--temperature", options->temperature_file, "FILE",
                "the temperature calibration (MAT-file)")
        ->required();
    cli::option(command, "--format", options->data_format, "F",
                "legacy, advanced or light, in any case")
        ->check(CLI::IsMember({"legacy", "advanced", "light"}, CLI::ignore_case));
    cli::arguments(command, "RAWFILE", options->raw_files,
                   "the driver's raw text logs; each gives RAWFILE.dat beside it")
        ->required();
    return
        [options](std::ostream& out, std::ostream& err) { return run_hyperbb(*options, out, err); };
}

} // namespace selkora::convert
