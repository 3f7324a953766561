// selkora-convert corvex-frames and corvex-binary: Corvex recordings to frame-table CSV files,
// and text recordings rewritten as binary MrdView files for Brosnel.
#include "codecs/corvex/pixel_registration.h"
#include "common/atomic_file.h"
#include "common/diag_log.h"
#include "common/interpolation.h"
#include "common/json.h"
#include "common/number_text.h"
#include "corvex/binary_rewrite.h"
#include "corvex/corvex.h"
#include "corvex/dark_correction.h"
#include "corvex/optics.h"
#include "corvex/timestamps.h"
#include "tools/convert/corvex_table_files.h"
#include "tools/convert/subcommands.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <numeric>
#include <optional>

namespace selkora::convert {
namespace {

namespace fs = std::filesystem;

// The wavelengths every resampled table is put onto, built by `parse_grid`.
struct Grid {
    std::vector<double> wavelengths;
};

struct FramesOptions {
    std::string kind;
    std::size_t skip_bytes = 0;
    std::optional<fs::path> out;
    std::optional<std::string> dark;
    int dark_window = 5;
    std::vector<fs::path> cal;
    std::optional<fs::path> wl_reg;
    std::optional<Grid> grid;
    std::string interp_method = "pchip";
    // An empty `max_nan` means no limit on the gap bridged; `finish_frames_options` sets it so for
    // "nan".
    std::optional<double> max_nan = 35.0;
    std::vector<fs::path> files;
};

// Splits on ':' and turns unparsable parts into NaN, so the finiteness check rejects them, and so
// does a count other than three. "400:402:0.5" gives floor(2/0.5 + 1e-9) + 1 = 5 points, 400 to
// 402. The 1e-9 keeps the stop when division lands just below a whole number: 0.3/0.1 is
// 2.9999999999999996, which floors to 3 only with it. START equal to STOP gives one point.
Grid parse_grid(const std::string& text) {
    std::vector<double> parts;
    std::size_t start = 0;
    for (std::size_t colon; (colon = text.find(':', start)) != std::string::npos; start = colon + 1)
        parts.push_back(parse_double(text.substr(start, colon - start)).value_or(std::nan("")));
    parts.push_back(parse_double(text.substr(start)).value_or(std::nan("")));
    if (parts.size() != 3 ||
        !std::all_of(parts.begin(), parts.end(), [](double v) { return std::isfinite(v); }) ||
        parts[2] <= 0 || parts[1] < parts[0])
        throw cli::UsageError(
            "--grid needs START:STOP:STEP with STEP > 0 and STOP >= START, not '" + text + "'");
    Grid grid;
    const auto count = static_cast<long>(std::floor((parts[1] - parts[0]) / parts[2] + 1e-9)) + 1;
    for (long k = 0; k < count; ++k)
        grid.wavelengths.push_back(parts[0] + static_cast<double>(k) * parts[2]);
    return grid;
}

// The options as text where they need checks that see several at once.
struct FramesText {
    // Kept as text because they are parsed and checked in `finish_frames_options`, at run time.
    std::optional<std::string> grid, max_nan;
};

// Checks what the declarations could not: options that go together, and the texts above.
void finish_frames_options(FramesOptions& o, const FramesText& text) {
    if (o.dark_window < 1)
        throw cli::UsageError("--dark-window takes a whole number of at least 1");
    if (text.grid)
        o.grid = parse_grid(*text.grid);
    if (text.max_nan) {
        const auto value = parse_double(*text.max_nan);
        // A NaN fails the `< 0` comparison, so "nan" passes and becomes an empty `max_nan`,
        // meaning no limit.
        if (!value || *value < 0)
            throw cli::UsageError("--max-nan takes a number of at least 0 or nan, not '" +
                                  *text.max_nan + "'");
        o.max_nan = std::isnan(*value) ? std::nullopt : std::optional<double>(*value);
    }
    if (o.skip_bytes > 0 && o.kind != "rudics")
        throw cli::UsageError("--skip-bytes is for --kind rudics");
    if (o.wl_reg.has_value() != o.grid.has_value())
        throw cli::UsageError("--wl-reg and --grid go together");
    // "pchip" is accepted by name without the lookup.
    if (o.interp_method != "pchip" && !interp_kind_from_name(o.interp_method))
        throw cli::UsageError("unknown interpolation method " + o.interp_method);
}

fs::path output_folder(const std::optional<fs::path>& out, const fs::path& input) {
    return out ? *out : input.parent_path();
}

// pfw reads every file as one profile; every other kind reads only the first file. Any kind not
// listed falls through to the tiller reader.
corvex::Recording read_recording(const FramesOptions& o, const std::vector<fs::path>& files,
                                 const meridane::WarningHandler& warn) {
    using corvex::Corvex;
    if (o.kind == "pfw")
        return Corvex::read_pfw_internal(files);
    if (o.kind == "ffw")
        return Corvex::read_ffw_internal(files.front(), warn);
    if (o.kind == "rudics")
        return Corvex::read_rudics(files.front(), o.skip_bytes);
    if (o.kind == "selkora")
        return Corvex::read_selkora(files.front());
    return Corvex::read_tiller(files.front());
}

// Every 2048-channel table resampled from the registration's wavelengths onto the grid.
void resample(corvex::FrameTables& tables, const FramesOptions& o,
              const std::vector<double>& channel_wavelengths) {
    // Channel indices are sorted by wavelength so x reaches `interp` ascending; the sort is
    // stable, so equal wavelengths keep channel order. Wavelengths {500, 400, 450} give the order
    // {1, 2, 0} and x {400, 450, 500}.
    std::vector<std::size_t> ascending(channel_wavelengths.size());
    std::iota(ascending.begin(), ascending.end(), 0);
    std::stable_sort(ascending.begin(), ascending.end(), [&](std::size_t a, std::size_t b) {
        return channel_wavelengths[a] < channel_wavelengths[b];
    });
    std::vector<double> x;
    for (const std::size_t i : ascending)
        x.push_back(channel_wavelengths[i]);
    for (auto& [key, table] : tables) {
        // Tables whose channel count differs from the registration's are left as they are.
        if (table.channels.size() != channel_wavelengths.size())
            continue;
        corvex::RowMatrix y(static_cast<Eigen::Index>(table.rows()),
                            static_cast<Eigen::Index>(x.size()));
        // Columns are permuted in the same order as x, so each column of y lines up with its
        // wavelength.
        for (std::size_t r = 0; r < table.rows(); ++r)
            for (std::size_t c = 0; c < ascending.size(); ++c)
                y(static_cast<Eigen::Index>(r), static_cast<Eigen::Index>(c)) =
                    table.row(r)[ascending[c]];
        const corvex::RowMatrix resampled =
            corvex::interp(x, y, o.grid->wavelengths, o.interp_method, o.max_nan);
        // Channels become double wavelengths, so `channel_name` labels them with two decimals.
        // Counts are no longer marked integer, so cells are written as non-integers.
        table.channels.assign(o.grid->wavelengths.begin(), o.grid->wavelengths.end());
        table.spectra.assign(resampled.data(), resampled.data() + resampled.size());
        table.integer_counts = false;
    }
}

// The files of one recording, in memory until every step has succeeded.
std::vector<std::pair<fs::path, std::string>>
convert_recording(const FramesOptions& o, const std::vector<fs::path>& files,
                  const std::optional<std::vector<double>>& registration,
                  const meridane::WarningHandler& warn, std::vector<std::size_t>& rows) {
    // Reads the recording, then formats the timestamps and fixes them against the first file's
    // name. It then subtracts the dark when asked and resamples when a registration is given.
    // Nothing is written here, so a failure in any step leaves no file of this recording.
    auto [tables, meta] = read_recording(o, files, warn);
    corvex::format_timestamp(tables);
    corvex::fix_timestamp(tables, files.front().filename().string(), warn);
    if (o.dark) {
        std::optional<meridane::Instrument> definitions;
        if (!o.cal.empty())
            definitions.emplace(o.cal, false, warn);
        tables = corvex::compute_light_minus_dark_static(
            std::move(tables), o.dark_window, *o.dark, definitions ? &*definitions : nullptr, warn);
    }
    if (registration)
        resample(tables, o, *registration);
    const fs::path folder = output_folder(o.out, files.front());
    const std::string stem = files.front().stem().string();
    std::vector<std::pair<fs::path, std::string>> outputs;
    for (const auto& [key, table] : tables) {
        outputs.emplace_back(folder / (stem + "_" + file_name_key(key) + ".csv"), table_csv(table));
        // Row counts line up with the table outputs; the meta file added after them has none.
        rows.push_back(table.rows());
    }
    outputs.emplace_back(folder / (stem + "_meta.json"), write_json(meta) + "\n");
    return outputs;
}

// The registration is computed once and reused for every recording; if it fails, no recording is
// converted.
int run_corvex_frames(const FramesOptions& o, std::ostream& out, std::ostream& err) {
    // Notes of the library go to the warnings below, not to a console log.
    diag::set_console_enabled(false);
    std::optional<std::vector<double>> registration;
    if (o.wl_reg) {
        try {
            registration = corvex::compute_wavelength(corvex::read_cgs(*o.wl_reg));
        } catch (const std::exception& e) {
            err << o.wl_reg->string() << ": error: " << e.what() << "\n";
            return EXIT_FAILED;
        }
    }
    // A profile of the profiling firmware is all its files together.
    std::vector<std::vector<fs::path>> recordings;
    // For pfw all inputs form one recording; for any other kind each file is its own.
    if (o.kind == "pfw")
        recordings.push_back(o.files);
    else
        for (const auto& file : o.files)
            recordings.push_back({file});
    int status = EXIT_OK;
    for (const auto& files : recordings) {
        const std::string name = files.front().string();
        // Warnings carry the name of the recording's first file.
        const auto warn = [&](const std::string& message) {
            err << name << ": warning: " << message << "\n";
        };
        try {
            std::vector<std::size_t> rows;
            const auto outputs = convert_recording(o, files, registration, warn, rows);
            for (std::size_t i = 0; i < outputs.size(); ++i) {
                write_file_atomically(outputs[i].first, outputs[i].second);
                // `i < rows.size()` skips the report line for the meta file.
                if (i < rows.size())
                    out << outputs[i].first.string() << ": " << rows[i] << " rows\n";
            }
        } catch (const std::exception& e) {
            err << name << ": error: " << e.what() << "\n";
            // One failed recording does not stop the rest.
            status = EXIT_FAILED;
        }
    }
    return status;
}

struct BinaryOptions {
    std::string kind;
    std::optional<fs::path> out_dir;
    std::vector<fs::path> files;
};

// Writes STEM.raw for each input in the output folder. `exists` is checked first so `equivalent`
// runs only on a target that is there. The error_code overload returns false on an error, so the
// check does not throw. A target that is the input file itself raises an error for that file only.
int run_corvex_binary(const BinaryOptions& options, std::ostream& out, std::ostream& err) {
    const auto& [kind, out_dir, files] = options;
    diag::set_console_enabled(false);
    int status = EXIT_OK;
    for (const auto& file : files) {
        const std::string name = file.string();
        const auto warn = [&](const std::string& message) {
            err << name << ": warning: " << message << "\n";
        };
        try {
            const fs::path target = output_folder(out_dir, file) / (file.stem().string() + ".raw");
            std::error_code same_error;
            if (fs::exists(target) && fs::equivalent(target, file, same_error))
                throw std::runtime_error("refusing to replace the input file " + target.string());
            // Every kind other than "tiller" is read as selkora.
            const auto tables = kind == "tiller" ? corvex::Corvex::read_tiller(file).first
                                                 : corvex::Corvex::read_selkora(file).first;
            const std::size_t frames = corvex::write_mrd_binary(tables, target, warn);
            out << target.string() << ": " << frames << " frames\n";
        } catch (const std::exception& e) {
            err << name << ": error: " << e.what() << "\n";
            status = EXIT_FAILED;
        }
    }
    return status;
}

} // namespace

// --cal values are gathered as strings and copied into the options at run time. The texts of
// --grid and --max-nan are checked by `finish_frames_options` when the runner is called, so a bad
// value raises `cli::UsageError` from the runner, not from parsing.
Runner declare_corvex_frames(CLI::App& command) {
    auto o = std::make_shared<FramesOptions>();
    auto text = std::make_shared<FramesText>();
    cli::option(command, "--kind", o->kind, "K",
                "pfw, ffw, rudics, selkora or tiller: the kind of recording")
        ->required()
        ->check(CLI::IsMember({"pfw", "ffw", "rudics", "selkora", "tiller"}));
    cli::option(command, "--skip-bytes", o->skip_bytes, "N",
                "rudics: bytes before the first frame");
    cli::option(command, "--out", o->out, "DIR",
                "write the outputs in DIR (default: beside each input)");
    cli::option(command, "--dark", o->dark, "M",
                "subtract the dark: interpolate, mean, median, manufacturer or zero\n"
                "(default: no dark subtraction)")
        ->check(CLI::IsMember({"interpolate", "mean", "median", "manufacturer", "zero"}));
    cli::option(command, "--dark-window", o->dark_window, "N",
                "frames smoothed together for the dark");
    auto cal = std::make_shared<std::vector<std::string>>();
    cli::repeated_option(command, "--cal", *cal, "PATH",
                         "definition file, folder or .sip for the dark subtraction (repeatable)");
    cli::option(command, "--wl-reg", o->wl_reg, "FILE",
                ".cgs wavelength registration: resample the 2048-channel tables");
    cli::option(command, "--grid", text->grid, "A:B:S",
                "the wavelengths of the resampling, from A to B by S");
    cli::option(command, "--interp", o->interp_method, "M", "interpolation of the resampling");
    cli::option(command, "--max-nan", text->max_nan, "N",
                "widest gap bridged, in channels, or nan for any (default 35)");
    cli::arguments(command, "FILE", o->files, "recordings (pfw: all of them are one profile)")
        ->required();
    return [o, text, cal](std::ostream& out, std::ostream& err) {
        o->cal.assign(cal->begin(), cal->end());
        finish_frames_options(*o, *text);
        return run_corvex_frames(*o, out, err);
    };
}

// The options live in a shared pointer so the runner reads them after the command line is parsed.
Runner declare_corvex_binary(CLI::App& command) {
    auto options = std::make_shared<BinaryOptions>();
    cli::option(command, "--kind", options->kind, "K",
                "tiller or selkora: the kind of text recording")
        ->required()
        ->check(CLI::IsMember({"tiller", "selkora"}));
    cli::option(command, "--out", options->out_dir, "DIR",
                "write STEM.raw in DIR (default: beside each input)");
    cli::arguments(command, "FILE", options->files,
                   "recordings; the input itself is never replaced")
        ->required();
    return [options](std::ostream& out, std::ostream& err) {
        return run_corvex_binary(*options, out, err);
    };
}

} // namespace selkora::convert
