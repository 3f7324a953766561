// selkora: the desktop data logger. Takes at most one argument, the instrument to load (its
// UUID or its position in the configuration); without it the start-up dialog asks.
#include "app/app.h"
#include "app/termination_signals.h"
#include "common/command_line.h"
#include "common/diag_log.h"
#include "common/program_directory.h"
#include "widgets/form_loader.h"

#include <QtGlobal>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>

namespace {

struct Options {
    std::string config;
    std::string instrument;
};

// The command line left after Qt took its own options (-platform NAME and the like).
void declare(selkora::cli::CommandLine& line, Options& options) {
    using namespace selkora;
    cli::option(line.app(), "--config", options.config, "FILE",
                "configuration file (default: selkora_cfg.json beside the program, created "
                "at the first start)");
    cli::argument(line.app(), "INSTRUMENT", options.instrument,
                  "a configured instrument: its UUID or its position (0 is the first);\n"
                  "default: the start-up dialog asks which one to load or create");
}

constexpr const char* SUMMARY =
    "The desktop data logger: one instrument per running copy, with its live plots, panels,\n"
    "raw and products logs. The folder logs of diagnostic logs sits beside the program. Qt's\n"
    "own options come first, such as -platform offscreen to run without a display";

bool asks_for_help(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0)
            return true;
    return false;
}

// The GUI library's own messages are kept from warning level up.
// A message repeated without end (the audio backend retrying an absent sound server about once
// a second while the alarm loops) is kept once, with the count of its repeats when another comes.
void log_qt_message(QtMsgType type, const QMessageLogContext&, const QString& message) {
    static const auto log = selkora::diag::get("Qt");
    static std::string last;
    static long repeats = 0;
    if (type != QtWarningMsg && type != QtCriticalMsg && type != QtFatalMsg)
        return;
    const std::string text = message.toStdString();
    if (text == last && type != QtFatalMsg) {
        ++repeats;
        return;
    }
    if (repeats > 0)
        log->warn("The previous message came {} more times", repeats);
    last = text;
    repeats = 0;
    if (type == QtWarningMsg)
        log->warn(text);
    else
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
    Options options;
    cli::CommandLine line("selkora", SUMMARY, "selkora 6b1c2f9e-9b0a-11ef-8a4b-0242ac120002");
    declare(line, options);
    // The help needs no display: it is printed before Qt starts.
    if (asks_for_help(argc, argv))
        return *line.parse(std::vector<std::string>{"--help"});
    try {
        prepare_directories();
        qInstallMessageHandler(log_qt_message);
        Cfg cfg(configuration_file());
        App app(argc, argv, cfg);
        if (const auto status = line.parse(argc, argv))
            return *status;
        // The window and the dialogs hold this object: it is given the chosen file in place.
        cfg = Cfg(configuration_file(options.config));
        // From here on SIGTERM ends whichever event loop runs, a dialog's or the window's.
        quit_on_termination_signals(app);
        if (const auto status = App::read_configuration(cfg)) {
            diag::flush();
            return *status;
        }
        if (const auto status = app.start(QString::fromStdString(options.instrument))) {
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
