#pragma once

#include "calibration.h"
#include "run_settings.h"
#include "wavelength_reg.h"

#include <string>
#include <vector>

namespace brosnel {

// The input recordings and tables named on the command line.
struct InputPaths {
    std::string dark;
    std::string light;
    std::string spec_coef;
    std::string lamp;
    std::string target;
};

// Everything that goes into the six calibration files of a run.
struct CalibrationRun {
    const std::vector<std::string>& arguments;
    const RunSettings& settings;
    const InputPaths& inputs;
    const HgArWavelengthReg& registration;
    const FrameStatistics& stats;
    const std::vector<ChannelCalibration>& channels;
};

// "CalFiles[Nominal]/Corvex-MRD<encoding><kind>Z<serial><suffix>.cal", built at full length.
std::string calibration_file_name(bool data_ok, char encoding, char kind, int32_t serial,
                                  const std::string& suffix);

// Writes the text (Y) and binary (X) definitions of the dark, light and light-minus-dark frames,
// going on after a file that cannot be written. Returns the number of files not written.
int write_calibration_files(const CalibrationRun& run);

} // namespace brosnel
