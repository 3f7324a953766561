#pragma once
// The Qt application object of Selkora: the splash screen, the window icon, the handler of
// errors that escape an event handler, and the start-up flow that ends with one instrument
// bound to the main window.
#include "common/cfg.h"
#include "instruments/instrument.h"
#include "instruments/signals.h"

#include <QApplication>
#include <QString>

#include <memory>
#include <optional>

namespace selkora {

class MainWindow;

class App : public QApplication {
    Q_OBJECT
public:
    App(int& argc, char** argv, Cfg& cfg);
    ~App() override;

    // Resolves the instrument to load: `instrument` (a configured UUID or a position) when it
    // names one, otherwise through the start-up and creation dialogs. Returns nothing once the
    // instrument is bound to the main window, or the exit status when the program must end
    // (0 when the start-up dialog was closed; for an entry given as argument that cannot be
    // loaded, 255 for an unsupported module or a value error, 1 for any other error). An
    // entry that cannot be loaded is shown in an error box first; when it was chosen in the
    // start-up dialog, the dialog comes back, so that the operator can set it up or delete it.
    std::optional<int> start(const QString& instrument = QString());

    // Logs `text` and shows it in a modal error box: the window never ends without a word.
    static void show_error(const QString& title, const QString& text);

    // Reads the configuration file, creating it at the first start. A file that cannot be read
    // or is no configuration is shown in an error box; returns then the exit status (255
    // without `instruments`, 1 otherwise).
    static std::optional<int> read_configuration(Cfg& cfg);

    // Shows the main window and runs the event loop; closes the instrument when the loop ends.
    int run();

    MainWindow& main_window() const { return *window_; }
    Instrument* instrument() const { return instrument_.get(); }

    // Logs an error that escaped an event handler and goes on with the next event.
    bool notify(QObject* receiver, QEvent* event) override;

private:
    QString choose_instrument();
    // Nothing once bound, else the exit status after the error box.
    std::optional<int> load(const QString& uuid, bool from_argument);

    Cfg& cfg_;
    std::unique_ptr<InstrumentSignals> signals_;
    std::unique_ptr<Instrument> instrument_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace selkora
