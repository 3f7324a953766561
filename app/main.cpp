// selkora: the desktop data logger. Takes at most one argument, the instrument to load (its
// UUID or its position in the configuration); without it the start-up dialog asks.
#include "app/app.h"
#include "app/program_paths.h"
#include "app/termination_signals.h"
#include "common/diag_log.h"
#include "widgets/form_loader.h"

#include <QtGlobal>

#include <filesystem>

namespace {

constexpr int EXIT_FAILURE_STATUS = 255; // -1 in an 8-bit exit status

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
