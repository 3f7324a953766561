// Selkora's own calibration on files: the lamp and plaque tables, the registration files, the
// calibration result on generated recordings, the six files read back by the telemetry codec,
// and the registration of a synthetic HgAr recording.
#include "calibrate/calibration_drivers.h"
#include "calibrate/calibration_file_writer.h"
#include "calibrate/calibration_result.h"
#include "calibrate/reference_tables.h"
#include "calibrate/wavelength_registration.h"
#include "codecs/meridane/instrument.h"
#include "common/errors.h"
#include "common/json.h"
#include "corvex_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>

namespace calibration {
namespace {

namespace fs = std::filesystem;
using namespace calibration::testing;

const fs::path TEMPLATES = SELKORA_TEMPLATES;

// Runs action and returns the message of an Error it throws, or "no error" if it returns normally;
// an exception of any other type passes through to the test.
template <typename Error> std::string error_of(const std::function<void()>& action) {
    try {
        action();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// The names are sorted because directory_iterator gives no order.
std::vector<std::string> files_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// ---- lamp and plaque tables -----------------------------------------------------------------

TEST(ReferenceTables, ReadBothFormatsSortedByWavelength) {
    TempDir dir;
    // The .DAT lamp table has a header line, CR LF endings, a third column on one row and a blank
    // last line, and its rows are out of order.
    write_file(dir.path() / "lamp.DAT", "wl\tE\r\n400\t1.5\r\n350\t0.5\textra\r\n\r\n");
    write_file(dir.path() / "plaque.dat", "350\t0.99\n400\t0.98\n");
    // The .FIT form has three lines before its data and separates its columns with spaces.
    write_file(dir.path() / "lamp.FIT", "F-1234\ncertificate\nnm   W\n350   0.5\r\n400   1.5\n");
    for (const auto& table :
         {read_lamp_table(dir.path() / "lamp.DAT"), read_lamp_table(dir.path() / "lamp.FIT")}) {
        EXPECT_EQ(table.wl, (std::vector<double>{350, 400}));
        EXPECT_EQ(table.value, (std::vector<double>{0.5, 1.5}));
        // Outside 350 to 400 nm the interpolation gives NaN; 375 lies midway between the two rows,
        // so 0.5 and 1.5 give 1.0.
        const auto at = interpolate_table(table, {349.9, 350, 375, 400, 400.1});
        EXPECT_TRUE(std::isnan(at[0]));
        EXPECT_EQ(at[2], 1.0);
        EXPECT_EQ(at[3], 1.5);
        EXPECT_TRUE(std::isnan(at[4]));
    }
    // A plaque .dat table has no header line here: both of its lines are data.
    EXPECT_EQ(read_plaque_table(dir.path() / "plaque.dat").value,
              (std::vector<double>{0.99, 0.98}));
}

TEST(ReferenceTables, RefuseLinesWithoutTwoNumbers) {
    TempDir dir;
    // Each case names the first line, counted from 1, that the reader must refuse.
    const struct {
        const char* name;
        const char* content;
        int line;
    } cases[] = {
        {"lamp.dat", "wl\tE\n350\t0.5\n400\n", 3},
        {"plaque.dat", "wl\tR\n350\t0.5\n", 1},
        {"lamp.fit", "a\nb\nc\n350   0.5\n400 1.5\n", 5},
        {"plaque.fit", "a\nb\nc\n350   x\n", 4},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        write_file(path, c.content);
        // The file name picks the reader, so each case goes through either the lamp path or the
        // plaque path.
        const bool lamp = std::string(c.name).starts_with("lamp");
        EXPECT_EQ(error_of<selkora::ValueError>(
                      [&] { lamp ? read_lamp_table(path) : read_plaque_table(path); }),
                  "Invalid line " + std::to_string(c.line) + " in " + path.string() + ".")
            << c.name;
    }
    // A header with no rows after it gives its own error, separate from the bad-line error.
    write_file(dir.path() / "empty.dat", "wl\tE\n");
    EXPECT_EQ(error_of<selkora::ValueError>([&] { read_lamp_table(dir.path() / "empty.dat"); }),
              "No data in " + (dir.path() / "empty.dat").string() + ".");
}

// ---- registration files -------------------------------------------------------------------

TEST(RegistrationFiles, InterpolationFilesReadInChannelOrderWhateverTheLineOrder) {
    TempDir dir;
    // c0 is the manufacturer registration and cc the adjusted one; they differ only by 0.5 in C0.
    const CgsCoefficients c0{908.0, -0.2915, -5.0e-7, -8.0e-11};
    CgsCoefficients cc = c0;
    cc[0] += 0.5;
    const fs::path written = dir.path() / "written.txt";
    write_wl_interp_file(written, c0, cc, 456, "SBD456.cgs", TEMPLATES);
    const std::string text = read_file(written);
    // The serial 456 is written zero-padded to six digits, and the first pixel line is for pixel
    // 2058.
    EXPECT_NE(text.find("SPECSN\t000456\n"), std::string::npos);
    // C0 is printed with two decimals, C1 with six, and C2 and C3 in exponent form with six.
    EXPECT_NE(text.find("CGS_COEFFICIENTS\t908.00\t-0.291500\t-5.000000e-07\t-8.000000e-11\n"),
              std::string::npos);
    EXPECT_NE(text.find("\n2058\t"), std::string::npos);
    const WlInterpFile file = read_wl_interp_file(written);
    const auto manufacturer = corvex::compute_wavelength(c0);
    // Channels run from pixel 2058 down to pixel 11, which makes 2048 in all.
    EXPECT_EQ(file.pixels.front(), 2058);
    EXPECT_EQ(file.pixels.back(), 11);
    EXPECT_NEAR(file.manufacturer[0], manufacturer[0], 5e-7);
    // The 0.5 added to C0 shifts the last channel's wavelength by 0.5.
    EXPECT_NEAR(file.adjusted[2047], manufacturer[2047] + 0.5, 5e-7);

    // Pixels listed upwards, with CR LF: each still lands on its own channel.
    std::string upwards = "# upwards\r\nSPECSN\t7\r\n";
    // Pixel p gets manufacturer wavelength p.25 and adjusted p.5, so pixel 2058 must still land in
    // channel 0 and pixel 11 in channel 2047.
    for (int pixel = 11; pixel <= 2058; ++pixel)
        upwards += std::to_string(pixel) + "\t" + std::to_string(pixel) + ".25\t" +
                   std::to_string(pixel) + ".5\r\n";
    write_file(dir.path() / "upwards.txt", upwards);
    const WlInterpFile up = read_wl_interp_file(dir.path() / "upwards.txt");
    EXPECT_EQ(up.pixels[0], 2058);
    EXPECT_EQ(up.adjusted[0], 2058.5);
    EXPECT_EQ(up.manufacturer[2047], 11.25);
}

TEST(RegistrationFiles, InterpolationFilesNeedEveryPixelOnce) {
    TempDir dir;
    // Builds lines for pixels from `from` down to `to`, each with wavelengths 400 and 401.
    const auto lines = [](int from, int to) {
        std::string text;
        for (int pixel = from; pixel >= to; --pixel)
            text += std::to_string(pixel) + "\t400\t401\n";
        return text;
    };
    const fs::path path = dir.path() / "wl.txt";
    const std::string missing = "Missing pixels in " + path.string() + " file.";
    // The three contents leave out pixel 11, list pixel 2000 twice, and put pixel 10 in place of
    // pixel 11; each is reported as missing pixels, not as a bad line.
    for (const std::string& content :
         {lines(2058, 12), lines(2058, 11) + "2000\t1\t2\n", lines(2058, 12) + "10\t1\t2\n"}) {
        write_file(path, content);
        EXPECT_EQ(error_of<selkora::ValueError>([&] { read_wl_interp_file(path); }), missing);
    }
    write_file(path, lines(2058, 12) + "11\t400\tx\n");
    EXPECT_EQ(error_of<selkora::ValueError>([&] { read_wl_interp_file(path); }),
              "Invalid line 2048 in " + path.string() + ".");
}

TEST(RegistrationFiles, CgsFilesAndInterpolationFromACgs) {
    TempDir dir;
    const CgsCoefficients c{300.5, -0.15, 1.23456e-6, -2e-10};
    // Head 7 is printed as head 0007, and C2 appears in exponent form with six decimals.
    write_cgs(dir.path() / "adjusted.cgs", c, 7, "SBD1002", "SBD1002.cgs", "hgar.txt", TEMPLATES);
    const std::string text = read_file(dir.path() / "adjusted.cgs");
    EXPECT_NE(text.find("head 0007"), std::string::npos) << text;
    EXPECT_NE(text.find("C2 1.234560e-06\n"), std::string::npos) << text;
    // Read back, all four coefficients equal those written.
    EXPECT_EQ(corvex::read_cgs(dir.path() / "adjusted.cgs"),
              (CgsCoefficients{300.5, -0.15, 1.23456e-6, -2e-10}));

    // With a single .cgs, both wavelength columns come from the same coefficients, and SPECSN
    // takes the file's stem.
    compute_wavelength_interp_file(dir.path() / "adjusted.cgs", dir.path() / "interp.txt",
                                   TEMPLATES);
    const std::string interp = read_file(dir.path() / "interp.txt");
    EXPECT_NE(interp.find("SPECSN\tadjusted\n"), std::string::npos);
    EXPECT_NE(interp.find("adjusted.cgs"), std::string::npos);
    const WlInterpFile file = read_wl_interp_file(dir.path() / "interp.txt");
    EXPECT_EQ(file.manufacturer, file.adjusted);
}

// ---- calibration result and files ---------------------------------------------------------

struct Calibration {
    // Declared before files, so the folder exists when the constructor body writes the session
    // into it.
    TempDir dir;
    CalibrationSession session = calibration_session();
    SessionFiles files;
    std::vector<std::string> warnings;

    // binary picks binary frames or text frames for the recording.
    explicit Calibration(bool binary = true) {
        files = write_session(dir.path(), session, binary, TEMPLATES);
    }
    CalibrateRequest request() {
        CalibrateRequest r = session_request(files, dir.path(), TEMPLATES);
        // A line break followed by text shaped like a definition line, so the tests can check that
        // it stays inside the comment.
        r.operator_name = "A. Tester\nINSTRUMENT MRDXLZ '' 6 AS 0 NONE";
        // Captures this, so the request must not be used after its Calibration is gone.
        r.warn = [this](const std::string& w) { warnings.push_back(w); };
        return r;
    }
};

TEST(Calibrate, WritesTheSixFilesInOrderUnderTheRecordingsStem) {
    Calibration calibration;
    const auto paths = calibrate(calibration.request());
    const std::vector<std::string> types{"MRDXLZ", "MRDXDZ", "MRDXCZ",
                                         "MRDYLZ", "MRDYDZ", "MRDYCZ"};
    ASSERT_EQ(paths.size(), 6u);
    // All six files go into a folder named after the recording's stem: the X types before the Y
    // types, each as light, dark, then combined.
    for (std::size_t i = 0; i < 6; ++i)
        EXPECT_EQ(paths[i],
                  calibration.dir.path() / "CVX_20240315_093005" /
                      ("Corvex-" + types[i] + "0123-CX-0042_R-000456_20240315T093005Z.cal"));
    // Channels 100 to 104 have light below the dark.
    EXPECT_EQ(calibration.warnings,
              (std::vector<std::string>{
                  "5 channels have net counts of 0 or below: calibration coefficient 0."}));
}

TEST(Calibrate, TheFilesReadBackAsDefinitionsThatCalibrateRecordedFrames) {
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary recording" : "text recording");
        Calibration calibration(binary);
        const auto paths = calibrate(calibration.request());
        meridane::Instrument codec;
        for (const auto& path : paths) {
            std::vector<std::string> warnings;
            meridane::Parser parser(path, false,
                                    [&](const std::string& w) { warnings.push_back(w); });
            EXPECT_TRUE(warnings.empty()) << path;
            // Characters 7 to 12 of the file name, just after "Corvex-", are the frame type, for
            // example MRDXLZ.
            const std::string type = path.filename().string().substr(7, 6);
            EXPECT_EQ(parser.frame_header, type + "0123");
            EXPECT_EQ(parser.sn, 123);
            // Only the MRDY types declare a variable frame length.
            EXPECT_EQ(parser.variable_frame_length, type[3] == 'Y');
            EXPECT_EQ(parser.core_groupname, "LU");
            ASSERT_EQ(parser.core_variables.size(), 2048u);
            EXPECT_EQ(parser.fit_type[parser.core_variables[0]], "OPTIC3");
            EXPECT_EQ(parser.calibration_temperature, 25.0);
            const auto& coefs = *parser.core_cal_coefs;
            // Channel 0's fourth coefficient is 0.128, the same factor the check below divides
            // out.
            EXPECT_EQ(coefs[3][0], 0.128);
            // Channel 0 (c % 4 == 0): dark mean 800.5, rounded half to even.
            EXPECT_EQ(coefs[0][0], type[4] == 'C' ? 0.0 : 800.0);
            EXPECT_EQ(coefs[0][2], type[4] == 'C' ? 0.0 : 803.0); // 802.75
            codec.register_parser(parser);
        }
        // A recorded light frame, calibrated by the MRDXLZ and MRDYLZ definitions.
        const CorvexFrame& frame = calibration.session.frames.back();
        ASSERT_EQ(frame.kind, 'L');
        // The same frame, encoded in both formats with one timestamp, must calibrate to the same
        // values.
        for (const std::string& bytes :
             {binary_frame(frame, 1710495005), text_frame(frame, 1710495005)}) {
            const meridane::ValueMap values = codec.parse_frame(bytes).first;
            const auto* lu = std::get_if<std::vector<double>>(values.find("LU"));
            ASSERT_TRUE(lu);
            // The first ten bytes are the frame header, which selects the parser registered for
            // that type.
            const meridane::Parser& parser = *codec.cal().find(bytes.substr(0, 10));
            const auto& a = *parser.core_cal_coefs;
            // Each value is recomputed from the chosen parser's own coefficients: row 1 times
            // counts minus the row 0 dark, scaled by row 3 over 0.128.
            for (const std::size_t c : {0, 500, 1024, 2047})
                EXPECT_DOUBLE_EQ((*lu)[c], a[1][c] * (frame.counts[c] - a[0][c]) * a[3][c] / 0.128);
        }
    }
}

TEST(Calibrate, LightAndDarkFilesShareTheirChannelsAndCombinedFilesCarryNoDark) {
    Calibration calibration;
    const auto paths = calibrate(calibration.request());
    // Takes the text from the first channel comment on, so only the channel lines are compared.
    const auto channels = [](const fs::path& path) {
        const std::string text = read_file(path);
        return text.substr(text.find("# channel 1, pixel 2058"));
    };
    // The light and dark files of the same family share every channel line.
    EXPECT_EQ(channels(paths[0]), channels(paths[1]));
    EXPECT_EQ(channels(paths[3]), channels(paths[4]));
    const std::string combined = channels(paths[2]);
    EXPECT_NE(combined.find("LU 305.98 'uW/cm^2/nm/sr' 2 BU 1 OPTIC3\n0\t0.000000000000\t"),
              std::string::npos)
        << combined.substr(0, 200);
    // No line starts with a non-zero integer followed by a tab, so every dark column in the
    // combined file is 0.
    EXPECT_EQ(std::regex_search(combined, std::regex("\n[1-9][0-9]*\t")), false);
    const std::string light = read_file(paths[0]);
    // Channel 2048 is pixel 11.
    EXPECT_NE(light.find("# channel 2048, pixel 11\n"), std::string::npos);
    // The operator's line break cannot start a definition line.
    EXPECT_NE(light.find("# Operator       A. Tester INSTRUMENT MRDXLZ"), std::string::npos);
    EXPECT_NE(light.find("\nCAL_DARK_AVER 818.3 'count' 0 BU 0 NONE\n"), std::string::npos);
    EXPECT_NE(light.find("\nSN 0123 '' 4 AI 0 COUNT\n"), std::string::npos);
}

TEST(CalibrationResult, FramesAtTheLastIntegrationTimeCountWhereverTheyAre) {
    TempDir dir;
    CalibrationSession session = calibration_session(4, 10);
    // Light frames at 128 ms before the 64 ms ones too.
    const CorvexFrame early = *std::find_if(session.frames.rbegin(), session.frames.rend(),
                                            [](const CorvexFrame& f) { return f.serial == 123; });
    ASSERT_EQ(early.kind, 'L');
    // The last frame of head 123, a light frame, is copied to the front of the recording, and the
    // copy must still count.
    session.frames.insert(session.frames.begin(), early);
    const SessionFiles files = write_session(dir.path(), session, true, TEMPLATES);
    CalibrationResult result(42, 123, "Port", 456, "op", "dt", files.recording, files.lamp,
                             files.plaque, files.wavelengths);
    EXPECT_EQ(result.integration_time(), 128);
    // Ten light frames plus the early copy make 11 rows, and that copy is row 0.
    EXPECT_EQ(result.lu_data().light.rows.size(), 11u);
    EXPECT_EQ(result.lu_data().light.rows.front(), 0u);
    EXPECT_EQ(result.lu_data().dark.rows.size(), 4u);
    EXPECT_EQ(result.frame_serial_numbers(),
              (std::array<std::string, 2>{"MRDXLZ0123", "MRDXDZ0123"}));
    // Below the lamp table (350 nm) the coefficient is 0; inside it, it is the formula's.
    const auto& wl = result.wavelength_data();
    ASSERT_LT(wl[0], 350);
    // Channel 0 lies below 350 nm, so its coefficient is 0.
    EXPECT_EQ(result.cal_coef()[0], 0.0);
    const std::size_t c = 1000;
    const double net = result.mean_spectra().light[c] - result.mean_spectra().dark[c];
    const double ratio = 0.5 / 1.3;
    // The coefficient is lamp irradiance times plaque reflectance times the squared ratio, divided
    // by pi and by that channel's net counts.
    EXPECT_DOUBLE_EQ(result.cal_coef()[c], result.lamp_E_interp()[c] * result.plaque_R_interp()[c] *
                                               ratio * ratio / 3.141592653589793 / net);
    // Ten frames around 2500 and the early copy of the last one at 2490 (hundredths of C).
    EXPECT_DOUBLE_EQ(result.spectrometer_temperature(), (2500.0 * 10 + 2490) / 11 * 0.01);
}

TEST(CalibrationResult, MismatchedIntegrationTimesAndMissingHeadsAreCalibrationErrors) {
    TempDir dir;
    CalibrationSession session = calibration_session(4, 10);
    // Only the last dark frame of head 123 changes to 512 ms, while every light frame of that head
    // goes to 256 ms.
    for (auto it = session.frames.rbegin(); it != session.frames.rend(); ++it)
        if (it->kind == 'D' && it->serial == 123) {
            it->inttime = 512;
            break;
        }
    for (auto& frame : session.frames)
        if (frame.kind == 'L' && frame.serial == 123)
            frame.inttime = 256;
    const SessionFiles files = write_session(dir.path(), session, true, TEMPLATES);
    // Head 123 fails on the mismatch and head 9 on being absent; the second message lists heads
    // 0123 and 0456 from the recording.
    for (const int head : {123, 9}) {
        CalibrationResult result(42, head, "Port", 456, "op", "dt", files.recording, files.lamp,
                                 files.plaque, files.wavelengths);
        try {
            // The error comes when lu_data is first called, not from the constructor.
            result.lu_data();
            FAIL() << "no error";
        } catch (const selkora::CalibrationError& e) {
            EXPECT_EQ(e.source, files.recording.string());
            EXPECT_EQ(e.message, head == 123
                                     ? "Mismatching integration time for light (256ms) and dark "
                                       "(512ms)"
                                     : "No light frames for requested head 0009. File "
                                       "'CVX_20240315_093005.raw' contained head(s) 0123, 0456.");
            EXPECT_EQ(e.message, e.what());
        }
    }
    // The calibration ends without a file that would read as a calibration.
    Calibration calibration;
    // The broken session overwrites the fixture's recording, so calibrate fails and its output
    // folder ends with no file in it.
    write_session(calibration.dir.path(), session, true, TEMPLATES);
    EXPECT_THROW(calibrate(calibration.request()), selkora::CalibrationError);
    EXPECT_TRUE(files_in(calibration.dir.path() / "CVX_20240315_093005").empty());
}

TEST(CalibrationResult, AFailedPropertyIsComputedAgainOnItsNextUse) {
    Calibration calibration;
    const fs::path lamp = calibration.files.lamp;
    // With the lamp table moved away, cal_coef fails with IoError; once the table is back, the
    // same object gives 2048 coefficients, so the failure was not kept.
    fs::rename(lamp, calibration.dir.path() / "away.dat");
    CalibrationResult result(42, 123, "Port", 456, "op", "dt", calibration.files.recording, lamp,
                             calibration.files.plaque, calibration.files.wavelengths);
    EXPECT_THROW(result.cal_coef(), selkora::IoError);
    fs::rename(calibration.dir.path() / "away.dat", lamp);
    EXPECT_EQ(result.cal_coef().size(), 2048u);
    CalibrationResult wrong(42, 123, "Port", 456, "op", "dt", calibration.files.recording, lamp,
                            calibration.files.plaque, "registration.csv");
    EXPECT_EQ(error_of<selkora::ValueError>([&] { wrong.wavelength_data(); }),
              "File format not supported registration.csv.");
}

TEST(Calibrate, ATemplateErrorLeavesOnlyTheFinishedFiles) {
    Calibration calibration;
    const fs::path templates = calibration.dir.path() / "templates";
    fs::copy(TEMPLATES, templates);
    // Appending an unknown placeholder to the binary data-fields template makes the run fail
    // partway through.
    write_file(templates / "3_data_fields_binary.txt",
               read_file(templates / "3_data_fields_binary.txt") + " $unknown");
    CalibrateRequest request = calibration.request();
    request.templates = templates;
    EXPECT_EQ(error_of<selkora::ValueError>([&] { calibrate(request); }),
              "No value for placeholder 'unknown' in template 3_data_fields_binary.txt");
    // Only the three MRDX files, written before the failure, remain.
    const auto names = files_in(calibration.dir.path() / "CVX_20240315_093005");
    ASSERT_EQ(names.size(), 3u);
    for (const auto& name : names)
        EXPECT_EQ(name.substr(0, 11), "Corvex-MRDX") << name;
}

// ---- wavelength registration --------------------------------------------------------------

const selkora::Map& registration_golden() {
    // The golden file is parsed once and kept for every later call in the test process.
    static const selkora::Value value = selkora::parse_json(
        read_file(fs::path(SELKORA_FIXTURES) / "calibrate" / "registration_golden.json"));
    return value.as_map();
}

// A bench recording of head 7 in front of the HgAr lamp: light = the golden spectrum + 1000,
// dark = 1000.
fs::path write_hgar_recording(const fs::path& folder, int head = 7) {
    std::vector<CorvexFrame> frames;
    const auto& spec = registration_golden().at("spec").as_list();
    // Frames 0 and 3 are dark and the other four are light.
    for (int i = 0; i < 6; ++i) {
        CorvexFrame frame;
        frame.serial = head;
        frame.kind = i % 3 == 0 ? 'D' : 'L';
        for (std::size_t c = 0; c < CHANNELS; ++c)
            frame.counts[c] =
                static_cast<std::uint16_t>(1000 + (frame.kind == 'L' ? spec[c].as_double() : 0));
        frames.push_back(frame);
    }
    const fs::path path = folder / "HgAr_R0007_20240315.txt";
    write_bench_recording(path, frames);
    return path;
}

TEST(RegisterWavelengths, AdjustsTheRegistrationOfAnHgArRecording) {
    TempDir dir;
    const auto& m = registration_golden().at("manufacturer").as_list();
    // Writes a manufacturer .cgs with CR LF endings, its C0 to C3 taken from the golden file.
    write_file(dir.path() / "SBD1002.cgs",
               "Manufacturer registration\r\nC0 " + m[0].to_text() + "\r\nC1 " + m[1].to_text() +
                   "\r\nC2 " + m[2].to_text() + "\r\nC3 " + m[3].to_text() + "\r\n");
    RegisterRequest request;
    request.output_dir = dir.path();
    request.raw_path = write_hgar_recording(dir.path());
    request.mfr_wl_reg_path = dir.path() / "SBD1002.cgs";
    request.corvex_sn = 42;
    request.head_side = "SBD";
    request.head_sn = 7;
    request.templates = TEMPLATES;
    const RegistrationFiles files = register_wavelengths(request);
    // CRVX-0042 comes from corvex_sn, starboard from SBD, R-SBD1002 from the .cgs stem, and the
    // date from the recording's name.
    EXPECT_EQ(files.interpolation,
              dir.path() / "CRVX-0042_starboard_R-SBD1002_20240315_Wavelengths.txt");
    EXPECT_EQ(files.coefficients,
              dir.path() / "CRVX-0042_starboard_R-SBD1002_20240315_Coefficients.cgs");
    const auto& expected =
        registration_golden().at("no_shift").as_map().at("coefficients").as_list();
    const CgsCoefficients written = corvex::read_cgs(files.coefficients);
    EXPECT_NEAR(written[0], expected[0].as_double(), 0.005);
    EXPECT_NEAR(written[1], expected[1].as_double(), 5e-7);
    EXPECT_NEAR(written[2], expected[2].as_double(), 5e-13);
    const WlInterpFile interp = read_wl_interp_file(files.interpolation);
    const CgsCoefficients exact{expected[0].as_double(), expected[1].as_double(),
                                expected[2].as_double(), expected[3].as_double()};
    const auto adjusted = corvex::compute_wavelength(exact);
    // The adjusted wavelengths must match those computed from the golden coefficients to within
    // 1e-6.
    for (const std::size_t c : {0, 1000, 2047})
        EXPECT_NEAR(interp.adjusted[c], adjusted[c], 1e-6);
    const std::string cgs = read_file(files.coefficients);
    // The .cgs names the recording it was registered from.
    EXPECT_NE(cgs.find("HgAr_R0007_20240315.txt"), std::string::npos);

    // With spec_sn set, the R- part becomes that serial zero-padded to six digits in place of the
    // .cgs stem.
    request.spec_sn = SpectrometerSerial(1002);
    EXPECT_EQ(register_wavelengths(request).coefficients.filename(),
              "CRVX-0042_starboard_R-001002_20240315_Coefficients.cgs");
}

TEST(RegisterWavelengths, NamesTheHeadsOfARecordingWithoutTheRequestedOne) {
    TempDir dir;
    std::vector<CorvexFrame> frames;
    // Heads 7 and 8 each get one dark and one light frame.
    for (const int head : {7, 8})
        for (const char kind : {'D', 'L'}) {
            CorvexFrame frame;
            frame.serial = head;
            frame.kind = kind;
            frames.push_back(frame);
        }
    SelkoraLog log(true);
    for (const auto& frame : frames)
        log.add(frame);
    log.write(dir.path() / "hgar_20240315_093005.raw");
    write_file(dir.path() / "m.cgs", "C0 300\nC1 0.3\nC2 0\nC3 0\n");
    RegisterRequest request;
    request.output_dir = dir.path();
    request.raw_path = dir.path() / "hgar_20240315_093005.raw";
    request.mfr_wl_reg_path = dir.path() / "m.cgs";
    request.head_side = "PRT";
    request.head_sn = 9;
    request.templates = TEMPLATES;
    // Head 9 is absent, so the error lists the heads that are present.
    EXPECT_EQ(error_of<selkora::ValueError>([&] { register_wavelengths(request); }),
              "No data for requested head 0009. File 'hgar_20240315_093005.raw' contained "
              "head(s) 0007, 0008.");
}

} // namespace
} // namespace calibration
