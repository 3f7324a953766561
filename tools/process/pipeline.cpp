/*
 * Turns each recording named on the command line into calibrated L1A outputs. process_all walks
 * the groups that recordings() makes and runs process_recording on each: read the raw frame
 * tables, add sample flags, fix timestamps, drop unconfigured heads, subtract dark from light,
 * optionally apply the ssl correction, calibrate, append uncertainties, and fill in the reference
 * and metadata. The one Corvex that load_instrument builds is shared by all recordings.
 * plan_outputs decides the files and their row counts, and write_outputs writes them under
 * temporary names before renaming them into place. StepReport prints each step and throttled
 * progress to the error stream, and a failing recording is reported without stopping the rest.
 */
#include "tools/process/pipeline.h"

#include "common/errors.h"
#include "corvex/corvex_data.h"
#include "corvex/errors.h"
#include "corvex/flags.h"
#include "corvex/product_file.h"
#include "corvex/timestamps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>

namespace selkora::process {
namespace {

namespace fs = std::filesystem;
using corvex::FrameTable;
using corvex::FrameTables;

// The steps of one recording on standard error: "[k/n] FILE: STEP" as each starts, and its
// progress at most every two seconds.
class StepReport {
public:
    // The prefix is built once, so k=2, n=5 and name "a.bin" give "[2/5] a.bin: " on every line of
    // that recording.
    StepReport(std::size_t k, std::size_t n, std::string name, bool quiet, std::ostream& err)
        : prefix_("[" + std::to_string(k) + "/" + std::to_string(n) + "] " + std::move(name) +
                  ": "),
          quiet_(quiet), err_(err) {}

    // Restarting last_ here means the first progress line of a step comes at least two seconds
    // after the step began.
    void start(const std::string& step) {
        step_ = step;
        last_ = std::chrono::steady_clock::now();
        if (!quiet_)
            err_ << prefix_ << step << "\n" << std::flush;
    }

    // The callback captures this, so the report must outlive every use of it; process_recording
    // only hands it to calls that finish before the report goes away.
    corvex::Progress progress() {
        if (quiet_)
            return {};
        // A fraction of 0.456 prints "45%", because the cast truncates. Calls that come within two
        // seconds of the last printed line, or of the step's start, print nothing.
        return [this](double fraction) {
            const auto now = std::chrono::steady_clock::now();
            if (now - last_ < std::chrono::seconds(2))
                return;
            last_ = now;
            err_ << prefix_ << step_ << " " << static_cast<int>(fraction * 100) << "%\n"
                 << std::flush;
        };
    }

private:
    std::string prefix_;
    bool quiet_;
    std::ostream& err_;
    std::string step_;
    std::chrono::steady_clock::time_point last_;
};

// A frame-header key is exactly 10 characters and begins with "MRD"; the two checks below read
// positions 4 and 5 only after this one passes.
bool is_frame_header(std::string_view key) {
    return key.size() == 10 && key.starts_with("MRD");
}

// The light Lu tables are "prt", "stb", or a header whose character 5 is 'Z' and whose character 4
// is 'L' or 'C'.
bool is_light_lu_table(std::string_view key) {
    return key == "prt" || key == "stb" ||
           (is_frame_header(key) && key[5] == 'Z' && (key[4] == 'L' || key[4] == 'C'));
}

// Light and dark tables: character 5 is 'Z' and character 4 is 'L' or 'D'. These are the tables
// that compute_light_minus_dark replaces.
bool is_light_or_dark_table(std::string_view key) {
    return is_frame_header(key) && key[5] == 'Z' && (key[4] == 'L' || key[4] == 'D');
}

// FLAGS on every table: LU_SATURATED on the rows of light Lu tables with a count at or above
// `saturation`.
void add_sample_flags(FrameTables& tables, std::int64_t saturation) {
    // LU_SATURATED is a bit index, so the flag value is the single bit at that position.
    const std::int64_t saturated = std::int64_t{1} << corvex::SampleFlag::LU_SATURATED;
    // With the default saturation of 65535, a count of exactly 65535 marks its row.
    const auto limit = static_cast<double>(saturation);
    for (auto& [key, table] : tables) {
        std::vector<std::int64_t> flags(table.rows(), 0);
        // Tables that are not light Lu tables, and tables without channels, keep flags of all
        // zero, but they still get the column.
        if (is_light_lu_table(key) && !table.channels.empty())
            for (std::size_t r = 0; r < table.rows(); ++r) {
                const auto row = table.row(r);
                if (std::any_of(row.begin(), row.end(), [&](double v) { return v >= limit; }))
                    flags[r] = saturated;
            }
        // Inserting at auxiliary.size() places FLAGS after the existing auxiliary columns.
        table.insert_column(table.auxiliary.size(), "FLAGS", corvex::ColumnType::Integer).ints =
            std::move(flags);
    }
}

// Takes the tables by value and moves each kept table out, so the argument must be an rvalue or a
// copy the caller no longer needs.
FrameTables without_light_and_dark(FrameTables tables) {
    FrameTables kept;
    for (auto& [key, table] : tables)
        if (!is_light_or_dark_table(key))
            kept[key] = std::move(table);
    return kept;
}

bool has_light_or_dark(const FrameTables& tables) {
    return std::any_of(tables.begin(), tables.end(),
                       [](const auto& item) { return is_light_or_dark_table(item.first); });
}

// Only pfw reads every file of the recording; the other kinds read just the first. Any kind string
// not matched here falls through to the tiller reader.
corvex::Recording read_recording(const ProcessOptions& o, const std::vector<fs::path>& files,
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

// Used only when --mode was not given.
std::string default_mode(const std::string& kind) {
    if (kind == "rudics")
        return "NRT";
    if (kind == "pfw")
        return "DM";
    return "FF";
}

// The earliest and latest time of the calibrated heads; not-a-time when none has one.
std::pair<corvex::TimeNs, corvex::TimeNs> time_span(const corvex::CorvexData& data) {
    // NAT stays in both ends when no table has a Time-typed DATETIME column or every value in it
    // is NAT.
    corvex::TimeNs first = corvex::NAT;
    corvex::TimeNs last = corvex::NAT;
    for (const FrameTable* table : data.values())
        if (const corvex::AuxColumn* time = table->find("DATETIME");
            time && time->type == corvex::ColumnType::Time)
            for (const corvex::TimeNs t : time->ints) {
                if (t == corvex::NAT)
                    continue;
                // The first real time seeds both ends, so a NAT start never takes part in min or
                // max.
                first = first == corvex::NAT ? t : std::min(first, t);
                last = last == corvex::NAT ? t : std::max(last, t);
            }
    return {first, last};
}

// Floors toward negative infinity rather than toward zero: 2.7e9 ns gives 2e9, and -1.5e9 gives
// -1.5e9 + 5e8 - 1e9 = -2e9. An exact multiple, or NAT, is returned unchanged.
corvex::TimeNs whole_second(corvex::TimeNs t) {
    constexpr corvex::TimeNs SECOND = 1'000'000'000;
    if (t == corvex::NAT)
        return t;
    const corvex::TimeNs remainder = t % SECOND;
    return remainder < 0 ? t - remainder - SECOND : t - remainder;
}

// Records file names without their folders, together with the instrument parameters and the
// processing options, in the reference history.
selkora::Value history_arguments(const ProcessOptions& o, const corvex::Corvex& corvex,
                                 const std::vector<fs::path>& files) {
    selkora::List names;
    for (const auto& file : files)
        names.emplace_back(file.filename().string());
    return selkora::Map{
        {"crvx", corvex.get_parameters()}, {"kind", o.kind},
        {"files", std::move(names)},       {"dark", o.dark},
        {"dark_window", o.dark_window},    {"ssl", o.ssl},
        {"saturation", o.saturation},      {"shape", o.shape},
    };
}

// One output: where it goes, what it holds, and what the report line says.
struct Output {
    fs::path path;
    std::size_t rows = 0;
    std::string content; // empty for the netCDF file, which the library writes itself
    bool netcdf = false;
};

// The folder joined with a name made from the reference: one plain file name, never a path,
// and never one that a careless listing or shell glob could take for a parent folder.
fs::path output_path(const fs::path& folder, const std::string& name) {
    // Rejects any name that contains "..", including one such as "a..b" that is not a parent
    // reference.
    if (name.find("..") != std::string::npos)
        throw selkora::ValueError("Unsafe file name: " + name);
    return corvex::join_reference_name(folder, name);
}

// Counts newline characters, so a last line without a trailing newline is not counted.
std::size_t lines_of(const std::string& text) {
    return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

std::vector<Output> plan_outputs(const ProcessOptions& o, const corvex::CorvexData& data,
                                 const fs::path& folder) {
    std::vector<Output> outputs;
    if (o.write_nc) {
        // The netCDF row count is the sum of the rows of all calibrated tables.
        std::size_t rows = 0;
        for (const FrameTable* table : data.values())
            rows += table->rows();
        outputs.push_back({output_path(folder, data.ref.get_filename()), rows, {}, true});
    }
    if (o.write_csv)
        for (auto& [name, content] : data.csv_contents()) {
            // A CSV file's row count is its line count, unless its name ends in ".HEAD.csv" for
            // one of HEAD_KEYS; then it is the row count of that head's table, which leaves header
            // lines out.
            std::size_t rows = lines_of(content);
            for (const char* head : corvex::HEAD_KEYS)
                if (name.ends_with("." + std::string(head) + ".csv"))
                    rows = data[head].rows();
            // Each content string is moved out of the result of csv_contents, so the plan holds
            // the only copy.
            outputs.push_back({output_path(folder, name), rows, std::move(content), false});
        }
    return outputs;
}

// A hidden name in the target's own folder, such as ".x.nc.<16 hex digits>.part", keeps the later
// rename inside one folder. The generator is seeded once and shared by every call.
fs::path temporary_beside(const fs::path& file) {
    static std::mt19937_64 random{std::random_device{}()};
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx.part",
                  static_cast<unsigned long long>(random()));
    return file.parent_path() / ("." + file.filename().string() + suffix);
}

// Every output under a temporary name first; all renamed once all are written, so a failure
// leaves nothing behind.
void write_outputs(const std::vector<Output>& outputs, const corvex::CorvexData& data) {
    std::vector<fs::path> temporaries;
    try {
        for (const Output& output : outputs) {
            temporaries.push_back(temporary_beside(output.path));
            if (output.netcdf) {
                data.write_netcdf_file(temporaries.back());
            } else {
                // Binary mode writes the CSV text byte for byte, with no newline translation.
                std::ofstream file(temporaries.back(), std::ios::binary);
                file << output.content;
                // Closing before the check makes a failed final flush count as a write error.
                file.close();
                if (!file)
                    throw selkora::IoError("Unable to write " + output.path.string());
            }
        }
        // Renaming starts only after every temporary was written, so a failed write leaves no
        // output under its final name.
        for (std::size_t i = 0; i < outputs.size(); ++i)
            fs::rename(temporaries[i], outputs[i].path);
    } catch (...) {
        // Cleanup ignores errors, since a temporary that was already renamed no longer exists; the
        // original exception is then rethrown.
        std::error_code ignored;
        for (const fs::path& temporary : temporaries)
            fs::remove(temporary, ignored);
        throw;
    }
}

// What process_all prints per recording: the raw integrity value and the profile flags as text.
struct Summary {
    std::uint32_t integrity = 0;
    std::string profile_flags;
};

Summary process_recording(const ProcessOptions& o, corvex::Corvex& corvex,
                          const std::vector<fs::path>& files, const meridane::WarningHandler& warn,
                          StepReport& report, std::ostream& out) {
    report.start("read");
    auto [tables, meta] = read_recording(o, files, warn);
    // Integrity is measured on the tables exactly as read, before flags, timestamp fixes or
    // dropped heads change them.
    const corvex::CorvexIntegrity integrity(tables, o.shape);

    report.start("flags");
    add_sample_flags(tables, o.saturation);
    corvex::format_timestamp(tables);
    corvex::fix_timestamp(tables, files.front().filename().string(), warn);
    // Unconfigured heads are dropped before dark subtraction, so only configured heads are
    // corrected and calibrated.
    tables = corvex.drop_unconfigured_heads(std::move(tables));

    // The dark step is skipped when no light or dark table is present. Otherwise the light and
    // dark tables are removed once their difference exists, so calibration never sees them.
    if (has_light_or_dark(tables)) {
        report.start("dark");
        tables = without_light_and_dark(
            corvex.compute_light_minus_dark(std::move(tables), o.dark_window, o.dark));
    }
    // An ssl value of "none" turns the correction off; any other value is passed to correct_ssl.
    if (o.ssl != "none") {
        report.start("ssl");
        corvex.correct_ssl(tables, o.ssl, report.progress());
    }
    report.start("calibrate");
    corvex::CorvexData data = corvex.calibrate(std::move(tables), o.dark, report.progress());
    report.start("uncertainties");
    corvex::CalibrationUncertaintyOptions uncertainty;
    uncertainty.anc = corvex.anc_folder;
    corvex::Corvex::append_calibration_uncertainties(data, uncertainty);

    const auto [first, last] = time_span(data);
    // The reference time is the earliest calibrated time floored to whole seconds; it stays NAT
    // when no time exists.
    data.ref = corvex::Reference(corvex.sn, o.platform, whole_second(first), o.site, "L1A",
                                 o.mode.value_or(default_mode(o.kind)), o.deployment);
    data.ref.append_to_history("selkora-process", history_arguments(o, corvex, files));
    data.meta["datetime_start"] = corvex::DateTime{first};
    data.meta["datetime_end"] = corvex::DateTime{last};
    for (const std::string& flag : o.profile_flags)
        data.flags.add(flag);
    data.integrity = corvex::DataIntegrity{corvex::VelmarIntegrity(0), integrity};

    report.start("write");
    // Without --out, the outputs go beside the first file of the recording.
    const fs::path folder = o.out ? *o.out : files.front().parent_path();
    const std::vector<Output> outputs = plan_outputs(o, data, folder);
    write_outputs(outputs, data);
    for (const Output& output : outputs)
        out << output.path.string() << ": " << output.rows << " rows\n";
    return {integrity.value(), data.flags.to_string()};
}

} // namespace

// A pfw recording spans all the files, so it yields one group; every other kind yields one
// single-file group per file, in command-line order.
std::vector<std::vector<fs::path>> recordings(const ProcessOptions& options) {
    if (options.kind == "pfw")
        return {options.files};
    std::vector<std::vector<fs::path>> each;
    for (const auto& file : options.files)
        each.push_back({file});
    return each;
}

corvex::Corvex load_instrument(const ProcessOptions& o, const meridane::WarningHandler& warn) {
    std::optional<selkora::Map> parameters;
    // Only a missing calibration properties file falls back to the serial options; any other
    // exception propagates to the caller.
    try {
        parameters = corvex::Corvex::from_cal_properties(o.cal, false, warn).get_parameters();
    } catch (const corvex::FileNotFoundError& e) {
        if (!o.sn || !o.prt_sn || !o.stb_sn)
            throw selkora::ValueError(std::string(e.what()) +
                                      " Without it, --sn, --prt-sn and --stb-sn are needed.");
        // The fallback parameters hold just the calibration path; the serials set below complete
        // them.
        parameters = selkora::Map{{"filename", o.cal.string()}};
    }
    // Serial options override the values read from the properties file. --crn-sn is optional in
    // both cases.
    if (o.sn)
        (*parameters)["sn"] = *o.sn;
    if (o.prt_sn)
        (*parameters)["prt_head_sn"] = *o.prt_sn;
    if (o.stb_sn)
        (*parameters)["stb_head_sn"] = *o.stb_sn;
    if (o.crn_sn)
        (*parameters)["crn_head_sn"] = *o.crn_sn;
    corvex::Corvex corvex = corvex::Corvex::from_parameters(*parameters, false, warn);
    // Calibration is read once here, and the instrument is then reused for every recording.
    corvex.read_calibration();
    if (o.anc)
        corvex.anc_folder = *o.anc;
    return corvex;
}

int process_all(const ProcessOptions& o, corvex::Corvex& corvex, std::string& warn_name,
                std::ostream& out, std::ostream& err) {
    const auto all = recordings(o);
    int status = 0;
    for (std::size_t k = 0; k < all.size(); ++k) {
        const std::string name = all[k].front().string();
        // warn_name is set before each recording so the caller knows which file was being
        // processed.
        warn_name = name;
        const meridane::WarningHandler warn = [&](const std::string& message) {
            err << name << ": warning: " << message << "\n";
        };
        StepReport report(k + 1, all.size(), name, o.quiet, err);
        try {
            // One Corvex instance serves all recordings in turn.
            const Summary summary = process_recording(o, corvex, all[k], warn, report, out);
            out << name << ": integrity " << summary.integrity << " "
                << corvex::Corvex::health_text(corvex::Corvex::health(summary.integrity))
                << ", profile flags " << summary.profile_flags << "\n";
        } catch (const std::exception& e) {
            // A failure costs only this recording; the loop goes on, and the final status becomes
            // 1.
            err << name << ": error: " << e.what() << "\n";
            status = 1;
        }
        out << std::flush;
    }
    return status;
}

} // namespace selkora::process
