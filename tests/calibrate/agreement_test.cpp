// Selkora's own calibration agrees with Brosnel's: the same recording, wavelength file, tables
// and distances give, frame type by frame type, the same definition lines and the same numbers
// to the printed digits. Where the two calibrations differ by design (the dark rounded or
// truncated, the immersion coefficient's water, CAL_DARK_AVER's source) each file is checked by
// its own rule. Brosnel runs as a child process, as the legacy calibration runs it.
#include "calibrate/calibration_drivers.h"
#include "calibrate/number_format.h"
#include "calibrate/record_datetime.h"
#include "calibrate/wavelength_registration.h"
#include "common/nan_statistics.h"
#include "corvex/binary_rewrite.h"
#include "corvex/child_process.h"
#include "corvex/corvex.h"
#include "corvex/optics.h"
#include "corvex_recording.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace calibration {
namespace {

namespace fs = std::filesystem;
using namespace calibration::testing;

const fs::path TEMPLATES = SELKORA_TEMPLATES;

// The lines that are neither blank nor comments, split into their tokens.
std::vector<std::vector<std::string>> definition_lines(const std::string& text) {
    std::vector<std::vector<std::string>> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::vector<std::string> tokens;
        for (std::string token; words >> token;)
            tokens.push_back(token);
        if (!tokens.empty() && tokens.front()[0] != '#')
            lines.push_back(std::move(tokens));
    }
    return lines;
}

struct Expectations {
    std::vector<double> dark_mean;
    double dark_ave_mean = 0;
    std::vector<double> immersion_selkora; // 25 C, salinity 35
    std::vector<double> immersion_brosnel; // 20 C, salinity 30
};

struct Differences {
    std::size_t dark = 0;
    std::size_t immersion = 0;
    std::size_t coefficients = 0; // channel lines with a coefficient above 0
};

void compare(const fs::path& ours_path, const fs::path& theirs_path, bool combined,
             const Expectations& expected, Differences& seen) {
    SCOPED_TRACE(ours_path.filename().string());
    const auto ours = definition_lines(read_file(ours_path));
    const auto theirs = definition_lines(read_file(theirs_path));
    ASSERT_EQ(ours.size(), theirs.size());
    std::size_t channel = 0;
    for (std::size_t i = 0; i < ours.size(); ++i) {
        const auto& a = ours[i];
        const auto& b = theirs[i];
        ASSERT_EQ(a.size(), b.size()) << "line " << i << ": " << a[0] << " / " << b[0];
        if (a[0] == "CAL_DARK_AVER") {
            EXPECT_EQ(a[1], fixed(selkora::nanmean(expected.dark_mean), 1));
            EXPECT_EQ(b[1], fixed(expected.dark_ave_mean, 1));
            EXPECT_EQ(std::vector(a.begin() + 2, a.end()), std::vector(b.begin() + 2, b.end()));
            continue;
        }
        const bool channel_line = a.size() == 4 && i > 0 && ours[i - 1][0] == "LU";
        if (!channel_line) {
            EXPECT_EQ(a, b) << "line " << i;
            continue;
        }
        const double dark = expected.dark_mean[channel];
        EXPECT_EQ(a[0], combined ? "0" : fixed(dark, 0)) << "channel " << channel;
        EXPECT_EQ(b[0], combined ? "0" : std::to_string(static_cast<long>(dark)))
            << "channel " << channel;
        EXPECT_EQ(a[1], b[1]) << "channel " << channel;
        EXPECT_EQ(a[2], fixed(expected.immersion_selkora[channel], 3)) << "channel " << channel;
        EXPECT_EQ(b[2], fixed(expected.immersion_brosnel[channel], 3)) << "channel " << channel;
        EXPECT_EQ(a[3], b[3]) << "channel " << channel;
        seen.dark += a[0] != b[0];
        seen.immersion += a[2] != b[2];
        seen.coefficients += std::stod(a[1]) > 0;
        ++channel;
    }
    EXPECT_EQ(channel, 2048u);
}

TEST(AgreementWithBrosnel, BinaryAndTextRecordingsCalibrateAlike) {
    for (const bool binary : {true, false}) {
        SCOPED_TRACE(binary ? "binary frames" : "text frames");
        TempDir dir;
        const CalibrationSession session = calibration_session();
        fs::create_directory(dir.path() / "in");
        const SessionFiles files = write_session(dir.path() / "in", session, binary, TEMPLATES);

        const std::vector<fs::path> ours = calibrate(session_request(files, dir.path(), TEMPLATES));

        // Brosnel reads binary frames only: text recordings are rewritten first.
        const fs::path work = dir.path() / "brosnel";
        fs::create_directories(work / "CalFiles");
        const std::string recording = files.recording.filename().string();
        if (binary)
            fs::copy_file(files.recording, work / recording);
        else
            corvex::write_mrd_binary(corvex::Corvex::read_selkora(files.recording).first,
                                     work / recording, [](const std::string&) {});
        for (const fs::path& input : {files.wavelengths, files.lamp, files.plaque})
            fs::copy_file(input, work / input.filename());
        const std::string ref = "CX-42_R-000456_" + get_record_datetime(files.recording);
        corvex::ChildProcessRequest brosnel;
        brosnel.program = fs::path(SELKORA_BIN_DIR) / "brosnel";
        brosnel.arguments = {
            "-I",       ref,         "-C", "130,50", "-O",      "0",       "-A",
            "Port",     "-Z",        "0",  "123",    recording, recording, "wavelengths.txt",
            "lamp.dat", "plaque.dat"};
        brosnel.working_folder = work;
        brosnel.output_file = work / "Calibration.log";
        ASSERT_EQ(corvex::run_child_process(brosnel), 0) << read_file(brosnel.output_file);
        const std::string log = read_file(brosnel.output_file);
        // Brosnel dropped the first tenth of the light run, which holds the mean of the rest.
        ASSERT_NE(log.find("Using light frames 9 .. 44"), std::string::npos) << log;
        ASSERT_NE(log.find("Using dark  frames 3 .. 22"), std::string::npos) << log;

        Expectations expected{session.dark_mean, session.dark_ave_mean, {}, {}};
        const std::vector<double> wl = read_wl_interp_file(files.wavelengths).adjusted;
        expected.immersion_selkora = corvex::compute_immersion_coefficient(wl, 25, 35);
        expected.immersion_brosnel = corvex::compute_immersion_coefficient(wl, 20, 30);
        Differences seen;
        for (const fs::path& path : ours) {
            const std::string type = path.filename().string().substr(7, 6);
            const fs::path theirs = work / "CalFiles" / ("Corvex-" + type + "0123-" + ref + ".cal");
            compare(path, theirs, type[4] == 'C', expected, seen);
        }
        // The rules were put to the test: darks of .5 and .75 round up here and not there, the
        // two waters differ, and most channels carry a coefficient.
        EXPECT_GT(seen.dark, 1000u);
        EXPECT_GT(seen.immersion, 100u);
        EXPECT_GT(seen.coefficients, 6 * 1000u);
    }
}

} // namespace
} // namespace calibration
