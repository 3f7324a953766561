// selkora-calibrate: Corvex wavelength registration, calibration and frame grades from the
// command line, as calibration labs script their runs.
#include "tools/calibrate/command_line.h"

#include <algorithm>

int main(int argc, char** argv) {
    return selkora::calibrate_tool::run_command_line(
        std::vector<std::string>(argv + std::min(argc, 1), argv + argc));
}
