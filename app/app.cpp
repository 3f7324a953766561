/*
 * Drives one run of the program. The constructor fixes the numeric locale, shows the splash screen
 * and builds the main window; read_configuration and start then run before run(), which enters the
 * event loop. start gets an instrument either from the argument or through the start-up and
 * creation dialogs. load builds the signal object, then the instrument that uses it, and binds the
 * instrument to the window. Failures along the way end in an error box and an exit status, while
 * notify keeps an exception in an event handler from ending the loop.
 */
#include "app/app.h"

#include "app/main_window.h"
#include "app/setup/dialog_instrument_setup.h"
#include "app/setup/dialog_startup.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/program_directory.h"
#include "instruments/driver_table.h"

#include <QIcon>
#include <QMessageBox>
#include <QPixmap>
#include <QSplashScreen>

#include <clocale>

namespace selkora {
namespace {

constexpr int EXIT_FAILURE_STATUS = 255; // -1 in an 8-bit exit status

QString resource(const char* name) {
    return QString::fromStdString((resources_directory() / name).string());
}

} // namespace

App::App(int& argc, char** argv, Cfg& cfg) : QApplication(argc, argv), cfg_(cfg) {
    // Qt sets the locale from the environment; numbers are always read and written in "C".
    std::setlocale(LC_NUMERIC, "C");
    register_signal_types();
    const QPixmap picture(resource("selkora.ico"));
    QSplashScreen splash(picture);
    splash.show();
    // Lets the splash screen paint before the main window is built, since the event loop is not
    // running yet.
    processEvents();
    setWindowIcon(QIcon(resource("selkora.ico")));
    window_ = std::make_unique<MainWindow>(cfg_);
    splash.close();
}

App::~App() {
    // The window refers to the instrument: it goes first, then the instrument, then its signals.
    window_.reset();
    instrument_.reset();
}

bool App::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        diag::get("GUI")->error("Uncaught error in an event handler: {}", error.what());
    } catch (...) {
        diag::get("GUI")->error("Uncaught error of unknown kind in an event handler");
    }
    // Reached only after a caught exception: the event counts as not handled and the loop goes on
    // with the next one.
    return false;
}

void App::show_error(const QString& title, const QString& text) {
    diag::get("GUI")->error("{}", text.toStdString());
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.exec();
}

std::optional<int> App::read_configuration(Cfg& cfg) {
    const QString title = QStringLiteral("Selkora: Configuration Error");
    try {
        cfg.create_if_missing();
        cfg.read();
        return std::nullopt;
    } catch (const MissingInstrumentsError& error) {
        // Only this error is prefixed with the file path, so the operator sees which file lacks
        // its instruments.
        show_error(title, QString::fromStdString(cfg.file().string() + ": " + error.what()));
        return EXIT_FAILURE_STATUS;
    } catch (const std::exception& error) {
        show_error(title, QString::fromStdString(error.what()));
        return 1;
    }
}

std::optional<int> App::start(const QString& instrument) {
    if (!instrument.isEmpty()) {
        const QString uuid = QString::fromStdString(cfg_.resolve(instrument.toStdString()));
        // An argument that resolves to no entry falls through to the dialogs, as if none had been
        // given.
        if (!uuid.isEmpty())
            return load(uuid, true);
    }
    for (;;) {
        const QString uuid = choose_instrument();
        if (uuid.isEmpty())
            return 0;
        // load returns nothing on success, which ends start here. An exit status means the error
        // box was already shown, and the loop brings the start-up dialog back.
        if (!load(uuid, false))
            return std::nullopt;
    }
}

QString App::choose_instrument() {
    for (;;) {
        diag::get("GUI")->debug("Start-up dialog");
        DialogStartUp startup(cfg_);
        const int result = startup.exec();
        if (result == DialogStartUp::LOAD_INSTRUMENT)
            return startup.selected_uuid();
        if (result != DialogStartUp::SETUP_INSTRUMENT) {
            diag::get("GUI")->info("Startup closed");
            return {};
        }
        // SETUP_INSTRUMENT opens the creation dialog on the chosen template; cancelling it loops
        // back to the start-up dialog.
        DialogInstrumentCreate create(cfg_, startup.selected_template());
        if (create.exec() == QDialog::Accepted)
            return create.cfg_uuid();
        diag::get("GUI")->info("Setup closed");
    }
}

std::optional<int> App::load(const QString& uuid, bool from_argument) {
    const std::string key = uuid.toStdString();
    const Map entry = cfg_.instruments.at(key).as_map();
    // Gives an empty string for a key that is absent or not text, so the log line and the title
    // still form.
    auto text_of = [&](const char* name) {
        const Value* v = entry.find(name);
        return v && v->is_text() ? v->as_text() : std::string();
    };
    diag::get("GUI")->debug("Loading instrument [{}] {} {}", key, text_of("model"),
                            text_of("serial_number"));
    const QString title = QStringLiteral("Selkora: Load ") +
                          QString::fromStdString(text_of("model") + " " + text_of("serial_number"));
    const std::string module = text_of("module");
    if (!is_supported_module(module)) {
        diag::get("GUI")->critical("Instrument module not supported");
        show_error(title, QString::fromStdString("Instrument module not supported: \"" + module +
                                                 "\". Open Setup or delete the entry."));
        return EXIT_FAILURE_STATUS;
    }
    // The signals are made first because the instrument is constructed with a reference to them.
    signals_ = make_signals(module);
    try {
        instrument_ = make_instrument(key, entry, *signals_);
    } catch (const ValueError& error) {
        // A value error in an entry named on the command line is also logged as invalid arguments.
        if (from_argument)
            diag::get("GUI")->critical("Invalid arguments.");
        show_error(title, QString::fromStdString(error.what()));
        return EXIT_FAILURE_STATUS;
    } catch (const std::exception& error) {
        show_error(title, QString::fromStdString(error.what()));
        return 1;
    }
    window_->init_instrument(*instrument_);
    return std::nullopt;
}

int App::run() {
    window_->show();
    const int status = exec();
    // The loop may end with the instrument already closed; it is closed here only while it is
    // still alive.
    if (instrument_ && instrument_->alive())
        instrument_->close();
    return status;
}

} // namespace selkora
