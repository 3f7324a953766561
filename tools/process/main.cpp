// selkora-process: Corvex recordings to calibrated netCDF and CSV files.
#include "common/diag_log.h"
#include "tools/process/options.h"

#include <iostream>

int main(int argc, char** argv) {
    using namespace selkora::process;
    ProcessOptions options;
    if (const auto status = parse_command_line({argv + 1, argv + argc}, options))
        return *status;
    // Notes of the library reach the user as the warnings below, not as a console log.
    selkora::diag::set_console_enabled(false);
    std::string current = options.cal.string();
    const meridane::WarningHandler warn = [&](const std::string& message) {
        std::cerr << current << ": warning: " << message << "\n";
    };
    std::optional<corvex::Corvex> corvex;
    try {
        corvex.emplace(load_instrument(options, warn));
    } catch (const std::exception& e) {
        std::cerr << options.cal.string() << ": error: " << e.what() << "\n";
        return 1;
    }
    return process_all(options, *corvex, current, std::cout, std::cerr);
}
