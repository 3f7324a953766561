/*
 * Writes six calibration files per run, one for each pair of encoding and kind: Y for delimited
 * text or X for binary, and kind D, L or C. write_calibration_files loops over the pairs with one
 * shared output buffer, and write_calibration_file names and opens each file. CalFileBody then
 * writes it in order: header, instrument name, thermal references, auxiliary fields, one
 * definition per spectral channel, the check sum and, for text only, the CR LF terminator. Fixed
 * lines go through the printf-style put, while each channel entry is built by LineText and written
 * in one call. A file that fails to open or write is counted, and the rest are still written.
 */
#include "cal_file_writer.h"

#include "cal_file_header.h"
#include "cal_file_stream.h"
#include "console.h"
#include "file_handle.h"
#include "platform.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <memory>

namespace brosnel {

namespace {

// Describes one field definition line: name, id and quoted units, then the length and type
// columns, then the number of calibration lines and the fit. Text files take text_type with length
// V; binary files take binary_length and binary_type. coefficients fills the calibration line when
// cal_lines is above zero.
struct FieldDefinition {
    const char* name;
    const char* id;
    const char* units;
    const char* text_type;
    const char* binary_length;
    const char* binary_type;
    int cal_lines;
    const char* fit;
    const char* coefficients;
};

// The auxiliary fields of a frame, in frame order. The integration time's coefficients depend on
// the run's offset and are written by write_aux_fields.
const FieldDefinition AUX_FIELDS[] = {
    {"DATEFIELD", "NONE", "YYYYDDD", "AI", "4", "BS", 0, "COUNT", nullptr},
    {"TIMEFIELD", "NONE", "HH.hhhhhh", "AF", "8", "BD", 0, "COUNT", nullptr},
    {"SIDE", "NONE", "", "AI", "2", "BU", 0, "COUNT", nullptr},
    {"SAMPLE", "NONE", "", "AI", "2", "BU", 0, "COUNT", nullptr},
    {"INTTIME", "LU", "sec", "AI", "2", "BU", 1, "POLYU", nullptr},
    {"DARK_AVE", "NONE", "", "AI", "2", "BU", 0, "COUNT", nullptr},
    {"DARK_SDV", "NONE", "", "AI", "2", "BU", 0, "COUNT", nullptr},
    {"SHIFTUP", "NONE", "", "AI", "2", "BU", 0, "COUNT", nullptr},
    {"TEMP_SPEC", "NONE", "c", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"PRES", "NONE", "m", "AI", "4", "BS", 1, "POLYU", "0 0.0001"},
    {"PT_COUNT", "NONE", "", "AI", "4", "BS", 0, "COUNT", nullptr},
    {"PT_DURAT", "NONE", "", "AI", "4", "BU", 0, "COUNT", nullptr},
    {"PP_COUNT", "NONE", "", "AI", "4", "BS", 0, "COUNT", nullptr},
    {"PP_DURAT", "NONE", "", "AI", "4", "BU", 0, "COUNT", nullptr},
    {"SUNAZIMUTH", "NONE", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"HEADING", "NONE", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"TILT", "Y", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"TILT", "X", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"OTHER_TILT", "Y", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"OTHER_TILT", "X", "degree", "AI", "2", "BS", 1, "POLYU", "0 0.01"},
    {"TAG", "NONE", "", "AS", "4", "BU", 0, "COUNT", nullptr},
};

// The one-byte check sum that closes every frame; it has no calibration line.
const FieldDefinition CHECK_FIELD = {"CHECK", "SUM", "", "AI", "1", "BU", 0, "COUNT", nullptr};

// Assembles one line of a calibration file. Numbers are written as printf's "%d" and "%.<n>f"
// would write them, without printf's cost: the channel lines hold over ten thousand numbers.
class LineText {
public:
    // Copies as much of the piece as fits; the rest is dropped without notice.
    LineText& text(const char* piece) {
        const std::size_t length = std::strlen(piece);
        std::memcpy(end_, piece, std::min(length, room()));
        end_ += std::min(length, room());
        return *this;
    }
    LineText& integer(long value) {
        end_ = std::to_chars(end_, limit(), value).ptr;
        return *this;
    }
    // When the number does not fit, end_ stays where it is and the number is left out of the line.
    LineText& fixed(double value, int precision) {
        const auto result =
            std::to_chars(end_, limit(), value, std::chars_format::fixed, precision);
        end_ = result.ec == std::errc() ? result.ptr : end_;
        return *this;
    }
    // Writes the bytes assembled so far with no terminator; one LineText may hold several
    // newline-ended lines.
    void write_to(CalFileStream& out) const {
        out.write(line_, static_cast<std::size_t>(end_ - line_));
    }

private:
    char* limit() { return line_ + sizeof line_; }
    std::size_t room() const { return static_cast<std::size_t>(line_ + sizeof line_ - end_); }

    // Room for any double in fixed notation with twelve decimals, several times over.
    char line_[2048];
    char* end_ = line_;
};

const char ENCODINGS[] = {'Y', 'X'};
// 64 KiB, or 65536 bytes.
constexpr std::size_t OUTPUT_BUFFER_SIZE = std::size_t{64} << 10;
const char KINDS[] = {'D', 'L', 'C'};

class CalFileBody {
public:
    // Only encoding 'Y' selects text output; any other letter writes binary definitions.
    CalFileBody(CalFileStream& out, const CalibrationRun& run, char encoding, char kind)
        : out_(out), run_(run), text_(encoding == 'Y'), kind_(kind) {}

    void write() {
        write_header(out_, run_);
        write_instrument();
        write_thermal_references();
        write_aux_fields();
        write_spectrum();
        write_field(CHECK_FIELD, nullptr);
        if (text_) {
            out_.put("TERMINATOR NONE '\\x0d\\x0a' 2 AS 0 DELIMITER\n");
        }
    }

private:
    int serial() const { return static_cast<int>(run_.settings.serial); }

    void write_instrument() {
        if (text_) {
            // The text name is MRDY, the kind, Z and the four-digit serial: kind L with serial 42
            // gives MRDYLZ0042, the 10 characters the AS field declares.
            out_.put("VLF_INSTRUMENT MRDY%cZ%04d '' 10 AS 0 NONE\n", kind_, serial());
        } else {
            // Binary definitions split the same identity into a 6-character name and a separate
            // 4-character serial field.
            out_.put("INSTRUMENT MRDX%cZ '' 6 AS 0 NONE\n", kind_);
            out_.put("SN %04d '' 4 AI 0 COUNT\n", serial());
        }
        out_.put("\n");
    }

    void write_thermal_references() {
        const RunSettings& settings = run_.settings;
        const FrameStatistics& stats = run_.stats;
        // The reference values are always written. The QCORR response follows only when its
        // characterization is valid, and it repeats the measured value as its fourth number.
        out_.put("CAL_SPEC_TEMP %.3f 'C' 0 BU 0 NONE\n", stats.spec_temperature);
        if (settings.spec_temp.valid) {
            out_.put("# Spec Temp Characterization File %s\n",
                     file_name_of(settings.spec_temp_path).c_str());
            out_.put("RSP_SPEC_TEMP NONE '' 0 BU 1 QCORR\n");
            out_.put("%.6f %.6f %.6f %.3f\n", settings.spec_temp.SE0, settings.spec_temp.XE0,
                     settings.spec_temp.WED, stats.spec_temperature);
        }
        out_.put("\n");
        out_.put("CAL_DARK_AVER %.1f 'count' 0 BU 0 NONE\n", stats.dark_average);
        if (settings.dark_ave.valid) {
            out_.put("# Dark Average Characterization File %s\n",
                     file_name_of(settings.dark_ave_path).c_str());
            out_.put("RSP_DARK_AVER NONE '' 0 BU 1 QCORR\n");
            out_.put("%.6f %.6f %.6f %.1f\n", settings.dark_ave.SE0, settings.dark_ave.XE0,
                     settings.dark_ave.WED, stats.dark_average);
        }
        out_.put("\n");
        out_.put("# calibrationIntegrationTime %d\n", static_cast<int>(stats.integration_time));
    }

    void write_field(const FieldDefinition& field, const char* coefficients) {
        if (text_) {
            // In text files every field is preceded by a one-character comma delimiter field.
            out_.put("FIELD     NONE ',' 1 AS 0 DELIMITER\n");
        }
        out_.put("%s %s '%s' %s %s %d %s\n", field.name, field.id, field.units,
                 text_ ? "V" : field.binary_length, text_ ? field.text_type : field.binary_type,
                 field.cal_lines, field.fit);
        // A field with calibration lines must be given non-null coefficients; CHECK_FIELD passes
        // nullptr and has none.
        if (field.cal_lines > 0) {
            out_.put("%s\n", coefficients);
        }
        out_.put("\n");
    }

    void write_aux_fields() {
        char inttime[64];
        // The offset is scaled by 0.001 into the first INTTIME coefficient; for example, an offset
        // of 5 gives 0.005000 0.001.
        std::snprintf(inttime, sizeof inttime, "%.6f 0.001", run_.settings.inttime_offset * 0.001);
        for (const FieldDefinition& field : AUX_FIELDS) {
            // INTTIME is found by name, because its table entry carries no coefficients.
            const bool is_inttime = std::string(field.name) == "INTTIME";
            write_field(field, is_inttime ? inttime : field.coefficients);
        }
    }

    void write_spectrum() {
        out_.put("\n");
        out_.put("#\n");
        out_.put("##################################### Spectrum Field Definition "
                 "#####################################\n");
        out_.put("#  LU <HgAr Based Wavelength> 'uW/cm^2/nm/sr' V AI 1 OPTIC3\n");
        out_.put("#  <dark>  <calCoef>  <immCoef>  <(calibrationIntegrationTime + "
                 "integration_time_offset) * 0.001>\n");
        out_.put("#\n");
        out_.put("\n");
        // Same scaling as the INTTIME field: 256 plus an offset of 4 gives 0.26, printed as
        // 0.26000.
        const double seconds = (run_.stats.integration_time + run_.settings.inttime_offset) * 0.001;
        // run_.channels is indexed up to CHANNEL_COUNT - 1, so it must hold at least CHANNEL_COUNT
        // entries.
        for (int k = 0; k < CHANNEL_COUNT; ++k) {
            write_channel(k, run_.channels[k], seconds);
        }
    }

    void write_channel(int k, const ChannelCalibration& channel, double seconds) {
        LineText line;
        // Channel numbers count up from 1 while pixels count down: channel 1 is HIGH_PIXEL,
        // channel 2 is HIGH_PIXEL - 1.
        line.text("# channel ").integer(k + 1).text(", pixel ").integer(HIGH_PIXEL - k).text("\n");
        if (text_) {
            line.text("FIELD     NONE ','      1 AS 0 DELIMITER\n");
            line.text("LU ").fixed(channel.wavelength, 2).text(" 'uW/cm^2/nm/sr' V AI 1 OPTIC3\n");
        } else {
            // Binary channels are two-byte BU fields; text channels are variable-length AI fields.
            line.text("LU ").fixed(channel.wavelength, 2).text(" 'uW/cm^2/nm/sr' 2 BU 1 OPTIC3\n");
        }
        // Light-minus-dark frames are already dark corrected.
        line.integer(kind_ == 'C' ? 0 : channel.dark).text("\t");
        // The calibration line: dark, calibration coefficient to 12 decimals, immersion
        // coefficient to 3 and the integration seconds to 5, separated by tabs.
        line.fixed(channel.cal_coef, 12).text("\t").fixed(channel.imm_coef, 3).text("\t");
        line.fixed(seconds, 5).text("\n");
        line.text("# Immersion coefficients ").fixed(channel.imm_coef, 3).text(" ");
        line.fixed(channel.legacy_imm_coef, 3).text(" and ratio ");
        // A comment line comparing the current and legacy immersion coefficients.
        line.fixed(channel.imm_coef / channel.legacy_imm_coef, 5).text("\n\n");
        // The whole channel entry, about five lines, goes out in one write.
        line.write_to(out_);
    }

    CalFileStream& out_;
    const CalibrationRun& run_;
    bool text_;
    char kind_;
};

// Returns false when the file could not be created or written.
bool write_calibration_file(const CalibrationRun& run, char* buffer, char encoding, char kind) {
    // data_ok only picks the folder, so a run with an empty lamp or plaque table still writes its
    // files, under CalFilesNominal.
    const std::string name = calibration_file_name(run.stats.data_ok, encoding, kind,
                                                   run.settings.serial, run.settings.suffix);
    FileHandle file(osFOPEN(name, "w"));
    // An open failure returns false without a console message; only write failures are reported
    // below.
    if (!file) {
        return false;
    }
    // The buffer must be set before any output and must outlive the stream;
    // write_calibration_files ensures this by owning it across all six files.
    std::setvbuf(file.get(), buffer, _IOFBF, OUTPUT_BUFFER_SIZE);
    CalFileStream out(file.get());
    CalFileBody(out, run, encoding, kind).write();
    // release takes the FILE from the handle before fclose. A stream error, or a failed close,
    // which flushes the last buffered bytes, both count as failure.
    const bool written = std::ferror(file.get()) == 0 && std::fclose(file.release()) == 0;
    if (!written) {
        console_line("ERROR: Cannot write calibration file " + name);
    }
    return written;
}

} // namespace

// Example: data_ok true, encoding Y, kind L, serial 42 and suffix _a give
// CalFiles/Corvex-MRDYLZ0042_a.cal; with data_ok false the folder is CalFilesNominal.
std::string calibration_file_name(bool data_ok, char encoding, char kind, int32_t serial,
                                  const std::string& suffix) {
    char serial_text[16];
    std::snprintf(serial_text, sizeof serial_text, "%04d", static_cast<int>(serial));
    return std::string("CalFiles") + (data_ok ? "" : "Nominal") + "/Corvex-MRD" + encoding + kind +
           "Z" + serial_text + suffix + ".cal";
}

int write_calibration_files(const CalibrationRun& run) {
    // A file is about 400 kB: it is written in large pieces rather than a hundred small ones,
    // through one buffer that outlives every file.
    const std::unique_ptr<char[]> buffer(new char[OUTPUT_BUFFER_SIZE]);
    int failures = 0;
    // Text files come first, then binary, each as D, L and C; that makes six files, and a failure
    // does not stop the rest.
    for (const char encoding : ENCODINGS) {
        for (const char kind : KINDS) {
            if (!write_calibration_file(run, buffer.get(), encoding, kind)) {
                ++failures;
            }
        }
    }
    // Ranges from 0 to 6; the caller turns any nonzero count into exit code 1.
    return failures;
}

} // namespace brosnel
