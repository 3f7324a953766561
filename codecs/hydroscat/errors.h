#pragma once
// The errors of the HydroScat support library. Both are value errors, so a driver that calls it
// counts a line that raises one as corrupted.
#include "common/errors.h"

namespace hydroscat {

// A packet whose checksum field differs from the sum of its characters; it carries no text.
class ChecksumError : public selkora::ValueError {
public:
    ChecksumError() : selkora::ValueError("") {}
};

// A calibration file that is not an INI file.
class IniError : public selkora::ValueError {
public:
    using selkora::ValueError::ValueError;
};

} // namespace hydroscat
