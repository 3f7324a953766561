#pragma once

#include "cal_file_stream.h"
#include "cal_file_writer.h"

namespace brosnel {

// The comment block at the top of every calibration file: instrument, operator, machine, time,
// program version, command line, wavelength registration and input files. Host, user, time and
// file details are queried again for every file.
void write_header(CalFileStream& out, const CalibrationRun& run);

} // namespace brosnel
