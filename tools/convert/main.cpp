// selkora-convert: converts instrument recordings to CSV files, one subcommand per format.
#include "tools/convert/subcommands.h"

#include <iostream>

namespace {

using namespace selkora::convert;

void print_usage(std::ostream& out) {
    out << "usage:\n";
    for (const Subcommand& command : SUBCOMMANDS)
        out << "  selkora-convert " << command.name << " " << command.usage << "\n"
            << "      " << command.summary << "\n";
}

} // namespace

int main(int argc, char** argv) {
    const Arguments args(argv + 1, argv + argc);
    if (args.empty() || args.front() == "--help" || args.front() == "-h") {
        print_usage(args.empty() ? std::cerr : std::cout);
        return args.empty() ? EXIT_USAGE : EXIT_OK;
    }
    for (const Subcommand& command : SUBCOMMANDS)
        if (args.front() == command.name)
            return command.run(Arguments(args.begin() + 1, args.end()), std::cout, std::cerr);
    std::cerr << "selkora-convert: unknown subcommand '" << args.front() << "'\n";
    print_usage(std::cerr);
    return EXIT_USAGE;
}
