/*
 * Defines both identifier strings; the build time joins __DATE__ and __TIME__ with a space.
 */
#include "version.h"

namespace brosnel {

const char* const BROSNEL_VERSION = "v1.0.0-89-g93385e5";
const char* const BROSNEL_BUILD_TIME = __DATE__ " " __TIME__;

} // namespace brosnel
