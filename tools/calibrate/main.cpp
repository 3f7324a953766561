// selkora-calibrate: Corvex wavelength registration, calibration and frame grades from the
// command line, as calibration labs script their runs.
#include "tools/calibrate/command_line.h"

#include <iostream>

int main(int argc, char** argv) {
    return selkora::calibrate_tool::run_command_line(
        selkora::calibrate_tool::Arguments(argv + 1, argv + argc), std::cout, std::cerr);
}
