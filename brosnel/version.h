#pragma once

namespace brosnel {

// The version identifier written into every calibration file header.
extern const char* const BROSNEL_VERSION;

// The build date and time, "Mmm dd yyyy hh:mm:ss" with the day padded by a space.
extern const char* const BROSNEL_BUILD_TIME;

} // namespace brosnel
