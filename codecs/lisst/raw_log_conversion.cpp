/*
 * Converts a raw text log into a CSV with one row of beta and housekeeping per record.
 * `convert_raw_log` finds each line that starts with the time field and prompt and takes
 * everything up to the next such line as one record. It hands each record's time and packet to
 * RowWriter, which runs the parser and formats the row. Records that fail to unpack are counted as
 * bad and left out. The output is built in memory after the two header lines from `header`, then
 * written to a temporary file and renamed.
 */
#include "codecs/lisst/raw_log_conversion.h"

#include "common/errors.h"
#include "common/printf_format.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>

namespace lisst {
namespace {

// A line that begins a record: its time field, then the prompt.
bool starts_record(std::string_view text) {
    // The prompt is written literally here and must stay equal to PROMPT.
    static const std::regex start(R"(^\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d{3},L100x:>)");
    return std::regex_search(text.begin(), text.end(), start);
}

// This is the length of "yyyy/mm/dd HH:MM:SS.fff". The comma and the 7-character prompt follow it.
constexpr std::size_t TIME_FIELD = 23;

std::string header(const LISSTParser& parser) {
    std::string names = "time", units = "yyyy/mm/dd HH:MM:SS.fff";
    char angle[32];
    for (const double theta : parser.angles) {
        // Column names carry the ring centre angle with five decimals.
        std::snprintf(angle, sizeof angle, "%.5f", theta);
        names += ",beta(" + std::string(angle) + ")";
        units += ",1/m/sr";
    }
    for (std::size_t i = 0; i < AUX_NAMES.size(); ++i) {
        names += std::string(",") + AUX_NAMES[i];
        // The seventh column, the timestamp, takes its unit here rather than from aux_units.
        units += "," + (i < AUX_N ? parser.aux_units[i] : std::string("decimal day"));
    }
    return names + "\n" + units + "\n";
}

class RowWriter {
public:
    explicit RowWriter(const LISSTParser& parser) : parser_(parser) {
        // There is one format per housekeeping column, in AUX_NAMES order. The count must stay
        // AUX_N + 1, because append uses it to index cal.housekeeping.
        for (const char* format : {"%.6f", "%.2f", "%.2f", "%.6f", "%.2f", "%.2f", "%.6f"})
            housekeeping_.push_back(selkora::PrintfFormat::parse(format));
    }

    // The row of one record, or false for a packet that does not unpack.
    bool append(std::string& out, std::string_view time, std::string_view packet) const {
        Calibrated cal;
        try {
            // Only LISSTError is caught, so any other exception ends the conversion. Nothing is
            // appended before calibration succeeds, so a bad packet leaves `out` unchanged.
            cal = parser_.calibrate(parser_.unpack_packet(packet));
        } catch (const LISSTError&) {
            return false;
        }
        out += time;
        for (const double beta : cal.beta) {
            out += ',';
            beta_.append_to(out, beta);
        }
        for (std::size_t i = 0; i < housekeeping_.size(); ++i) {
            out += ',';
            housekeeping_[i].append_to(out, cal.housekeeping[i]);
        }
        out += '\n';
        return true;
    }

private:
    const LISSTParser& parser_;
    selkora::PrintfFormat beta_ = selkora::PrintfFormat::parse("%.6e");
    std::vector<selkora::PrintfFormat> housekeeping_;
};

} // namespace

ConversionCounts convert_raw_log(const LISSTParser& parser, const std::string& raw_log,
                                 const std::string& output) {
    const std::string text = read_text_file(raw_log);
    const RowWriter rows(parser);
    std::string out = header(parser);
    ConversionCounts counts;
    // Record starts: the lines that begin with a time field and the prompt.
    std::vector<std::size_t> starts;
    for (std::size_t at = 0; at < text.size();) {
        // The 32-character window covers the 31 characters of time field, comma and prompt. A
        // shorter window near the end of the text cannot match.
        if (starts_record(std::string_view(text).substr(at, TIME_FIELD + 9)))
            starts.push_back(at);
        const std::size_t end = text.find('\n', at);
        // Text before the first matching line belongs to no record and is dropped.
        at = end == std::string::npos ? text.size() : end + 1;
    }
    for (std::size_t r = 0; r < starts.size(); ++r) {
        // A record runs to the next start, so continuation lines belong to it.
        const std::size_t end = r + 1 < starts.size() ? starts[r + 1] : text.size();
        std::string_view record = std::string_view(text).substr(starts[r], end - starts[r]);
        if (!record.empty() && record.back() == '\n')
            record.remove_suffix(1); // the line feed the raw log ends each record with
        const std::string_view time = record.substr(0, TIME_FIELD);
        // Skips the time field, the comma and the prompt; the rest, line breaks included, is the
        // packet. A matched record holds at least these 31 characters.
        const std::string_view packet =
            record.substr(TIME_FIELD + 1 + std::string_view(PROMPT).size());
        if (rows.append(out, time, packet))
            ++counts.converted;
        else
            ++counts.bad;
    }
    const std::filesystem::path target(output);
    const std::filesystem::path temporary = target.string() + ".part";
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        file << out;
        // An output file that failed to open also fails here, so the temporary file is removed and
        // IoError is raised.
        if (!file.flush()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
            throw selkora::IoError("Cannot write " + output);
        }
    }
    // std::filesystem::rename replaces an existing output file and throws filesystem_error when it
    // fails.
    std::filesystem::rename(temporary, target);
    return counts;
}

} // namespace lisst
