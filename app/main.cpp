// selkora: the desktop data logger. Takes at most one argument, the instrument to load (its
// UUID or its position in the configuration); without it the start-up dialog asks.
#include "app/app.h"
#include "app/termination_signals.h"
#include "common/diag_log.h"
#include "common/program_directory.h"
#include "widgets/form_loader.h"

#include <QtGlobal>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

constexpr int EXIT_FAILURE_STATUS = 255; // -1 in an 8-bit exit status
constexpr int EXIT_USAGE = 2;

constexpr const char* USAGE = "usage: selkora [INSTRUMENT]   (selkora --help for more)\n";

constexpr const char* HELP =
    "usage: selkora [Qt options] [INSTRUMENT]\n"
    "\n"
    "The desktop data logger: one instrument per running copy, with its live plots, panels,\n"
    "raw and products logs. The configuration file selkora_cfg.json and the folder logs of\n"
    "diagnostic logs sit beside the program.\n"
    "\n"
    "Arguments:\n"
    "  INSTRUMENT         a configured instrument: its UUID or its position (0 is the first);\n"
    "                     default: the start-up dialog asks which one to load or create\n"
    "\n"
    "Options:\n"
    "  -platform NAME     Qt's display platform (default: the desktop's; offscreen runs\n"
    "                     without a display)\n"
    "  -h, --help         print this help\n"
    "\n"
    "Example:\n"
    "  selkora 6b1c2f9e-9b0a-11ef-8a4b-0242ac120002\n";

bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

// What is wrong with the arguments Qt left (its own options are gone), or nothing.
std::string command_line_problem(int argc, char** argv) {
    if (argc > 2)
        return "give at most one INSTRUMENT";
    if (argc == 2 && argv[1][0] == '-')
        return std::string("unknown option ") + argv[1];
    return {};
}

// The GUI library's own messages are kept from warning level up.
void log_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const auto log = selkora::diag::get("Qt");
    const std::string text = message.toStdString();
    if (type == QtWarningMsg)
        log->warn(text);
    else if (type == QtCriticalMsg || type == QtFatalMsg)
        log->critical(text);
}

void prepare_directories() {
    namespace fs = std::filesystem;
    fs::current_path(selkora::program_directory());
    const fs::path logs = selkora::logs_directory();
    if (!fs::exists(logs)) {
        fs::create_directories(logs);
        selkora::diag::get("GUI")->debug("Create log directory: {}", logs.string());
    }
    selkora::diag::open_log_file(logs);
    selkora::set_forms_directory(selkora::resources_directory());
}

} // namespace

int main(int argc, char** argv) {
    using namespace selkora;
    if (asks_for_help(argc, argv)) {
        std::cout << HELP;
        return 0;
    }
    try {
        prepare_directories();
        qInstallMessageHandler(log_qt_message);
        Cfg cfg(program_directory() / "selkora_cfg.json");
        try {
            cfg.read();
        } catch (const MissingInstrumentsError& error) {
            diag::get("CFG")->critical(error.what());
            return EXIT_FAILURE_STATUS;
        }
        App app(argc, argv, cfg);
        if (const std::string problem = command_line_problem(argc, argv); !problem.empty()) {
            std::cerr << USAGE << "selkora: " << problem << "\n";
            return EXIT_USAGE;
        }
        // From here on SIGTERM ends whichever event loop runs, a dialog's or the window's.
        quit_on_termination_signals(app);
        const QString argument = argc == 2 ? QString::fromLocal8Bit(argv[1]) : QString();
        if (const auto status = app.start(argument)) {
            diag::flush();
            return *status;
        }
        const int status = app.run();
        diag::flush();
        return status;
    } catch (const std::exception& error) {
        diag::get("GUI")->error("Start failed: {}", error.what());
        diag::flush();
        return 1;
    }
}
