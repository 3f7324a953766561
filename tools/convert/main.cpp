// selkora-convert: converts instrument recordings to CSV files, one subcommand per format.
#include "tools/convert/subcommands.h"

#include <iostream>
#include <map>

using namespace selkora;
using namespace selkora::convert;

int main(int argc, char** argv) {
    cli::CommandLine line("selkora-convert",
                          "Converts instrument recordings to CSV files, one subcommand per "
                          "format. Each\ninput is converted on its own: one unreadable file does "
                          "not stop the others.\nExit status: 0 all converted, 1 some input "
                          "failed, 2 wrong command line",
                          "selkora-convert " + std::string(SUBCOMMANDS[0].example));
    // Maps each subcommand's CLI::App to the runner its declare function returned. After parsing,
    // the address of the chosen subcommand finds what to run.
    std::map<const CLI::App*, Runner> runners;
    for (const Subcommand& subcommand : SUBCOMMANDS) {
        CLI::App& command =
            line.add_subcommand(std::string(subcommand.name), std::string(subcommand.summary),
                                "selkora-convert " + std::string(subcommand.example));
        runners[&command] = subcommand.declare(command);
    }
    // A status here means the program exits now, for example after --help or a command-line error.
    // No status means the run goes on.
    if (const auto status = line.parse(argc, argv))
        return *status;
    const CLI::App* chosen = line.chosen();
    if (!chosen)
        return line.usage_error("no subcommand given");
    try {
        return runners.at(chosen)(std::cout, std::cerr);
    } catch (const cli::UsageError& e) {
        return line.usage_error(e.what());
    }
}
