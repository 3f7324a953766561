/*
 * Builds synthetic recordings and input files for the calibration tests. A CorvexFrame is written
 * either as a fixed-layout big-endian binary frame or as a comma-separated text line. Both start
 * with header() and carry the same constant field values. SelkoraLog joins frames and follows each
 * one with an encoded timestamp, stamping frame n at START + n seconds; write_bench_recording puts
 * a clock time in front of each text frame instead. calibration_session generates interleaved
 * frames of two heads together with their expected means, write_session turns them into a raw log
 * plus lamp, plaque and wavelength files, and session_request points a CalibrateRequest at those
 * files.
 */
#include "corvex_recording.h"

#include "calibrate/wavelength_registration.h"
#include "codecs/meridane/mrdview_timestamp.h"

#include <stdlib.h>

#include <bit>
#include <cstdio>
#include <fstream>
#include <iterator>

namespace calibration::testing {
namespace {

constexpr double START = 1710495005; // 2024-03-15T09:30:05Z
constexpr int DATE = 2024075;        // day 75 of 2024

// Appends the low `size` bytes of `bits`, most significant first, and drops any higher bytes; for
// example, bits 0x0102 with size 2 append 0x01 and then 0x02.
void put(std::string& out, std::uint64_t bits, std::size_t size) {
    for (std::size_t i = size; i-- > 0;)
        out += static_cast<char>(bits >> (8 * i) & 0xFF);
}

// Hours since the start of the day that the seconds fall in: 90000 s leaves 3600 s once one whole
// day is subtracted, which gives 1.0.
double hours_of(double seconds) {
    const double day = seconds - 86400.0 * static_cast<long>(seconds / 86400);
    return day / 3600.0;
}

// For example, encoding 'X', kind 'L' and serial 123 give "MRDXLZ0123", 10 characters, which the
// 16-byte buffer holds with room to spare.
std::string header(const CorvexFrame& frame, char encoding) {
    char text[16];
    std::snprintf(text, sizeof text, "MRD%c%cZ%04d", encoding, frame.kind, frame.serial);
    return text;
}

} // namespace

// Fields go out big-endian in a fixed order and size, so a 4-digit serial and CHANNELS counts make
// 10 + 4 + 8 + 12 + 2 + 4 + 16 + 12 + 4 + 4096 + 1 = 4169 bytes. The hour of day is stored as the
// raw bit pattern of the double.
std::string binary_frame(const CorvexFrame& frame, double seconds) {
    std::string out = header(frame, 'X');
    put(out, static_cast<std::uint32_t>(DATE), 4);
    put(out, std::bit_cast<std::uint64_t>(hours_of(seconds)), 8);
    put(out, 1, 2);              // SIDE
    put(out, 1, 2);              // SAMPLE
    put(out, frame.inttime, 2);  // INTTIME
    put(out, frame.dark_ave, 2); // DARK_AVE
    put(out, 3, 2);              // DARK_SDV
    put(out, 0, 2);              // SHIFTUP
    put(out, static_cast<std::uint16_t>(frame.temp_spec), 2);
    put(out, 10500, 4);         // PRES
    for (int i = 0; i < 4; ++i) // PT_COUNT, PT_DURAT, PP_COUNT, PP_DURAT
        put(out, 5, 4);
    for (int i = 0; i < 6; ++i) // SUNAZIMUTH, HEADING, the four tilts
        put(out, 100, 2);
    put(out, 42, 4); // TAG
    for (const std::uint16_t c : frame.counts)
        put(out, c, 2);
    put(out, 0, 1); // CHECK_SUM
    return out;
}

// Holds the same fields in the same order as binary_frame, with the hour at six decimals; the
// trailing CR LF is stripped again by write_bench_recording.
std::string text_frame(const CorvexFrame& frame, double seconds) {
    char hours[32];
    std::snprintf(hours, sizeof hours, "%.6f", hours_of(seconds));
    std::string out = header(frame, 'Y') + "," + std::to_string(DATE) + "," + hours + ",1,1," +
                      std::to_string(frame.inttime) + "," + std::to_string(frame.dark_ave) +
                      ",3,0," + std::to_string(frame.temp_spec) +
                      ",10500,5,5,5,5,100,100,100,100,100,100,42";
    for (const std::uint16_t c : frame.counts)
        out += "," + std::to_string(c);
    return out + ",0\r\n";
}

SelkoraLog& SelkoraLog::add(const CorvexFrame& frame) {
    // frames_ is incremented after it is read, so the first frame gets START and each later frame
    // one second more.
    const double seconds = START + static_cast<double>(frames_++);
    bytes_ += binary_ ? binary_frame(frame, seconds) : text_frame(frame, seconds);
    const auto stamp = meridane::encode_mrdview_timestamp(seconds);
    bytes_.append(stamp.begin(), stamp.end());
    return *this;
}

void SelkoraLog::write(const std::filesystem::path& path) const {
    write_file(path, bytes_);
}

void write_bench_recording(const std::filesystem::path& path,
                           const std::vector<CorvexFrame>& frames) {
    std::string out = "Bench recording\r\nDateTimeRecordingStarted\t20240315T093005Z\r\n";
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const double seconds = START + static_cast<double>(i);
        // The second of the day is split below into hours, minutes and seconds, so 3725 gives
        // "01:02:05Z".
        const long second_of_day = static_cast<long>(seconds) % 86400;
        char clock[32];
        std::snprintf(clock, sizeof clock, "%02ld:%02ld:%02ldZ", second_of_day / 3600,
                      second_of_day / 60 % 60, second_of_day % 60);
        std::string frame = text_frame(frames[i], seconds);
        // Drops the text frame's CR LF so that each tab-separated line gets exactly one line
        // ending.
        frame.resize(frame.size() - 2);
        out += std::string(clock) + "\tFrom Corvex\t" + frame + "\r\n";
    }
    write_file(path, out);
}

// dark and light must be nonzero because the sums are divided by them. The dark means only end in
// exact quarters when dark is a multiple of 4, as with the default 20.
CalibrationSession calibration_session(std::size_t dark, std::size_t light) {
    CalibrationSession session;
    // Per-channel level shared by dark and light frames, ranging from 800 to 836.
    const auto dark_base = [](std::size_t c) { return 800.0 + static_cast<double>(c % 37); };
    // Dark frame j adds 1 to a quarter, half or three quarters of the frames by channel.
    const auto dark_step = [](std::size_t c, std::size_t j) {
        const std::size_t quarter = j % 4;
        switch (c % 4) {
        case 0:
            return quarter < 2 ? 1 : 0;
        case 1:
            return quarter < 1 ? 1 : 0;
        case 2:
            return quarter < 3 ? 1 : 0;
        default:
            return 0;
        }
    };
    // Channels 100 to 104 sit 5 below the dark base, so their net counts fall below zero. The
    // largest count, 836 + 17739 + 500, still fits in 16 bits.
    const auto signal = [](std::size_t c) {
        if (c >= 100 && c <= 104)
            return -5.0;
        return 2000.0 + static_cast<double>((c * 37) % 20000);
    };
    const auto other_head = [](char kind, std::uint16_t inttime) {
        CorvexFrame frame;
        frame.kind = kind;
        frame.serial = 456;
        frame.inttime = inttime;
        frame.counts.assign(CHANNELS, 3000);
        return frame;
    };
    session.dark_mean.assign(CHANNELS, 0.0);
    session.light_mean.assign(CHANNELS, 0.0);
    // With dark 20, the averaged frames have j from 3 to 22, which covers each value of j % 4 five
    // times, so channel 0 averages 800 + 10/20 = 800.5.
    for (std::size_t j = 0; j < 3 + dark; ++j) {
        CorvexFrame frame;
        frame.kind = 'D';
        frame.inttime = j < 3 ? 64 : 128;
        // With dark 20, the DARK_AVE mean is (7·805 + 7·806 + 6·807) / 20 = 805.95.
        frame.dark_ave = static_cast<std::uint16_t>(805 + j % 3);
        for (std::size_t c = 0; c < CHANNELS; ++c)
            frame.counts[c] =
                static_cast<std::uint16_t>(dark_base(c) + dark_step(c, j) + (j < 3 ? 100 : 0));
        if (j >= 3) {
            session.dark_ave_mean += frame.dark_ave;
            for (std::size_t c = 0; c < CHANNELS; ++c)
                session.dark_mean[c] += frame.counts[c];
        }
        session.frames.push_back(frame);
        // A head-456 frame follows j = 0, 5, 10, 15 and 20. These frames never enter the means,
        // and head 123 keeps 23 dark frames.
        if (j % 5 == 0)
            session.frames.push_back(other_head('D', 128));
    }
    session.dark_ave_mean /= static_cast<double>(dark);
    for (double& d : session.dark_mean)
        d /= static_cast<double>(dark);
    // The first 5 frames are 500 counts higher at 64 ms and stay out of the means. With light 40
    // the ±2 wobbles cancel, so light_mean equals dark_base plus signal.
    for (std::size_t j = 0; j < 5 + light; ++j) {
        CorvexFrame frame;
        frame.kind = 'L';
        frame.inttime = j < 5 ? 64 : 128;
        // Alternating +/- keeps every even run of frames, the first tenth too, on the mean.
        const double wobble = j < 5 ? 500 : (j % 2 == 1 ? 2 : -2);
        frame.temp_spec = static_cast<std::int16_t>(2500 + (j % 2 == 1 ? 10 : -10));
        for (std::size_t c = 0; c < CHANNELS; ++c)
            frame.counts[c] = static_cast<std::uint16_t>(dark_base(c) + signal(c) + wobble);
        if (j >= 5)
            for (std::size_t c = 0; c < CHANNELS; ++c)
                session.light_mean[c] += frame.counts[c];
        session.frames.push_back(frame);
        // With light 40 this adds head-456 frames after j = 0, 7, ..., 42, leaving head 123 with
        // 45 light frames.
        if (j % 7 == 0)
            session.frames.push_back(other_head('L', 256));
    }
    for (double& l : session.light_mean)
        l /= static_cast<double>(light);
    return session;
}

// The lamp file has a header and 56 CR LF lines, with irradiance 2.35 at 350 nm. The plaque file
// has 15 LF lines and no header, with reflectance falling from 0.98 at 300 nm to 0.945 at 1000 nm.
SessionFiles write_session(const std::filesystem::path& folder, const CalibrationSession& session,
                           bool binary, const std::filesystem::path& templates,
                           const std::string& stem) {
    SessionFiles files{folder / (stem + ".raw"), folder / "lamp.dat", folder / "plaque.dat",
                       folder / "wavelengths.txt"};
    SelkoraLog log(binary);
    for (const CorvexFrame& frame : session.frames)
        log.add(frame);
    log.write(files.recording);
    std::string lamp = "Wavelength\tIrradiance\r\n";
    for (int wl = 350; wl <= 900; wl += 10)
        lamp += std::to_string(wl) + "\t" + std::to_string(2.0 + 0.001 * wl) + "\r\n";
    write_file(files.lamp, lamp);
    std::string plaque;
    for (int wl = 300; wl <= 1000; wl += 50)
        plaque += std::to_string(wl) + "\t" + std::to_string(0.98 - 0.00005 * (wl - 300)) + "\n";
    write_file(files.plaque, plaque);
    CgsCoefficients adjusted = SESSION_REGISTRATION;
    adjusted[0] += 0.7;
    write_wl_interp_file(files.wavelengths, SESSION_REGISTRATION, adjusted, 456, "SBD456.cgs",
                         templates);
    return files;
}

calibration::CalibrateRequest session_request(const SessionFiles& files,
                                              const std::filesystem::path& output_dir,
                                              const std::filesystem::path& templates) {
    calibration::CalibrateRequest r;
    r.output_dir = output_dir;
    r.raw_path = files.recording;
    r.fel_path = files.lamp;
    r.plaque_path = files.plaque;
    r.wl_reg_path = files.wavelengths;
    r.corvex_sn = 42;
    r.head_side = "PRT";
    r.head_sn = 123;
    r.spec_sn = 456;
    r.operator_name = "tester";
    r.templates = templates;
    r.warn = [](const std::string&) {};
    return r;
}

// Reads the whole file byte for byte; a file that cannot be opened gives an empty string.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Binary mode keeps CR LF as written, and the temporary stream is flushed and closed at the end of
// the statement.
void write_file(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// mkdtemp replaces XXXXXX in the buffer with a unique suffix and creates the folder. canonical
// makes path_ absolute, with symbolic links resolved.
TempDir::TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "calibrate-test-XXXXXX").string();
    path_ = std::filesystem::canonical(::mkdtemp(pattern.data()));
}

// The error_code overload keeps a failed removal from throwing out of the destructor.
TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

} // namespace calibration::testing
