/*
 * Writes calibrated packets as CSV rows into a hidden partial file, which close renames to the
 * target. Call open before write; open itself first closes any file still open. write_packet_row
 * handles one packet: it unpacks, checks and calibrates before any text is written, and turns
 * ACSError and std::domain_error into false.
 */
#include "codecs/acs/csv_writer.h"
#include "codecs/acs/errors.h"

#include "common/utc_time.h"

#include <cstdio>
#include <stdexcept>

namespace acs {
namespace {

std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

} // namespace

CSVWriter::CSVWriter(std::vector<double> lambda_c, std::vector<double> lambda_a,
                     bool write_auxiliaries, bool write_logged_times)
    : lambda_c_(std::move(lambda_c)), lambda_a_(std::move(lambda_a)),
      write_auxiliaries_(write_auxiliaries), write_logged_times_(write_logged_times) {}

CSVWriter::~CSVWriter() {
    try {
        close();
    } catch (const std::exception&) {
        // A destructor cannot report; the partial file stays for inspection.
    }
}

void CSVWriter::open(const std::filesystem::path& filename) {
    close();
    path_ = filename;
    // For "out/run.csv" the rows go to "out/.run.csv.partial".
    partial_ = filename.parent_path() / ("." + filename.filename().string() + ".partial");
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw ACSError("Unable to create " + partial_.string());
    std::string header = write_logged_times_ ? "time,timestamp" : "timestamp";
    // With "%3.1f" a wavelength of 400.3 makes the column "c400.3".
    for (const double wavelength : lambda_c_)
        header += format(",c%3.1f", wavelength);
    for (const double wavelength : lambda_a_)
        header += format(",a%3.1f", wavelength);
    if (write_auxiliaries_)
        header += ",internal_temperature,external_temperature";
    out_ << header << "\r\n";
}

void CSVWriter::write(const RawFrameContainer& raw, const CalibratedFrameContainer& cal,
                      std::optional<double> logged_time) {
    std::string row;
    if (write_logged_times_)
        row += selkora::format_utc_millis(logged_time.value_or(0)) + ',';
    row += std::to_string(raw.time_stamp);
    for (const double value : cal.c)
        row += format(",%.6f", value);
    for (const double value : cal.a)
        row += format(",%.6f", value);
    if (write_auxiliaries_) {
        row += format(",%.2f", cal.internal_temperature);
        // A missing external temperature leaves the field empty, so every row keeps the header's
        // column count.
        row += cal.external_temperature ? format(",%.2f", *cal.external_temperature) : ",";
    }
    out_ << row << "\r\n";
}

void CSVWriter::close() {
    if (!out_.is_open())
        return;
    out_.close();
    // The stream state after close also reflects earlier failed writes and the final flush.
    // Throwing here skips the rename, so the data stays under the partial name.
    if (!out_)
        throw ACSError("Unable to write " + partial_.string());
    std::filesystem::rename(partial_, path_);
}

bool write_packet_row(const ACS& acs, CSVWriter& csv, std::string_view frame,
                      bool write_auxiliaries, std::optional<double> logged_time) {
    try {
        const RawFrameContainer raw = acs.unpack_frame(frame);
        // check_data reports a failed check by throwing, so its result needs no test.
        acs.check_data(raw);
        csv.write(raw, acs.calibrate_frame(raw, write_auxiliaries), logged_time);
        return true;
    } catch (const ACSError&) {
        return false;
    } catch (const std::domain_error&) {
        return false;
    }
}

} // namespace acs
