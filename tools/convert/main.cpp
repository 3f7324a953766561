// selkora-convert: converts instrument recordings to CSV files, one subcommand per format.
#include "tools/convert/subcommands.h"

#include <algorithm>
#include <iomanip>
#include <iostream>

namespace {

using namespace selkora::convert;

constexpr std::string_view USAGE =
    "usage: selkora-convert SUBCOMMAND [ARGUMENTS...]   (selkora-convert --help lists them)\n";

bool is_help(const std::string& argument) {
    return argument == "-h" || argument == "--help";
}

void print_help() {
    std::cout << "usage: selkora-convert SUBCOMMAND [ARGUMENTS...]\n"
                 "       selkora-convert [SUBCOMMAND] --help\n\n"
                 "Converts instrument recordings to CSV files, one subcommand per format. Each\n"
                 "input is converted on its own: one unreadable file does not stop the others.\n"
                 "Exit status: 0 all converted, 1 some input failed, 2 wrong command line.\n\n"
                 "Subcommands:\n";
    std::size_t width = 0;
    for (const Subcommand& command : SUBCOMMANDS)
        width = std::max(width, command.name.size() + 2);
    for (const Subcommand& command : SUBCOMMANDS)
        std::cout << "  " << std::left << std::setw(static_cast<int>(width)) << command.name
                  << command.summary << "\n";
    std::cout << "\nOptions:\n  -h, --help  print this help (after SUBCOMMAND: its own options)\n"
                 "\nExample:\n  selkora-convert "
              << SUBCOMMANDS[0].example << "\n";
}

void print_subcommand_help(const Subcommand& command) {
    std::cout << "usage: selkora-convert " << command.name << " " << command.usage << "\n\n"
              << command.summary << ".\n";
    if (!command.options.empty())
        std::cout << "\nOptions:\n" << command.options;
    std::cout << "  -h, --help       print this help\n";
    if (!command.example.empty())
        std::cout << "\nExample:\n  selkora-convert " << command.example << "\n";
}

int usage_error(const std::string& reason) {
    std::cerr << USAGE << "selkora-convert: " << reason << "\n";
    return EXIT_USAGE;
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args(argv + 1, argv + argc);
    if (args.empty())
        return usage_error("no subcommand given");
    if (is_help(args.front())) {
        print_help();
        return EXIT_OK;
    }
    for (const Subcommand& command : SUBCOMMANDS) {
        if (args.front() != command.name)
            continue;
        const Arguments rest(args.begin() + 1, args.end());
        if (std::any_of(rest.begin(), rest.end(), is_help)) {
            print_subcommand_help(command);
            return EXIT_OK;
        }
        return command.run(rest, std::cout, std::cerr);
    }
    return usage_error("unknown subcommand '" + args.front() + "'");
}
