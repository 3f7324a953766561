#pragma once
// Light minus dark: subtracting the dark signal from the light spectra of each Corvex head.
#include "codecs/meridane/instrument.h"
#include "corvex/frame_table.h"

#include <string>

namespace corvex {

// The five ways to choose the dark: "interpolate" (smoothed darks, linear in time),
// "mean", "median" (of the darks at the integration time), "manufacturer" (a0 of the
// calibration), "zero" (nothing subtracted).
// For every head with light frames (keys MRD, X or Y, L, Z, serial), adds the table of the
// same key with "C" as fifth character, its spectra less the dark at each integration time.
// With `definitions`, a light-minus-dark definition with a0 = 0 is registered in it when
// missing. Value errors leave `definitions` unchanged. The tables are taken by value: a caller
// that no longer needs them moves them in and spares a copy of every spectrum.
FrameTables
compute_light_minus_dark_static(FrameTables tables, int dark_smooth_window = 5,
                                const std::string& dark_method = "interpolate",
                                meridane::Instrument* definitions = nullptr,
                                const meridane::WarningHandler& warn = meridane::log_warning);

} // namespace corvex
