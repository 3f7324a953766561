/*
 * Shared helpers for the offscreen window tests, where each test builds widgets that open modal
 * dialogs and must answer them without a user. ensure_qt_application runs prepare_offscreen and
 * then creates a single QApplication for the whole test program. answer_next_modal arms a polling
 * timer that must be set before the call that opens the dialog, because that call blocks inside
 * exec() and only the timer can reach the dialog. wait_until drives the event loop, which is what
 * lets those timers fire. TempFolder and write_configuration give each test its own folder and
 * configuration file.
 */
#include "gui_test_support.h"

#include "instruments/signals.h"
#include "widgets/form_loader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QTimer>

#include <unistd.h>

#include <fstream>

namespace selkora::testing {

// Two levels above the fixtures folder: with SELKORA_FIXTURES at /src/tests/fixtures this yields
// /src/resources.
std::filesystem::path resources_folder() {
    return std::filesystem::path(SELKORA_FIXTURES).parent_path().parent_path() / "resources";
}

void prepare_offscreen() {
    // The screenshot script runs the window tests on a virtual X display instead.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Must run before any widget loads a form, because the form loader looks in the folder set
    // here.
    set_forms_directory(resources_folder());
    register_signal_types();
}

void ensure_qt_application() {
    prepare_offscreen();
    // Later calls return here, so the first QApplication created is reused by every later test.
    if (QApplication::instance())
        return;
    // Static, because QApplication keeps referring to argc and argv for as long as it lives.
    static int argc = 1;
    static char name[] = "selkora-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

void answer_next_modal(std::function<void(QWidget*)> answer, const char* class_name) {
    // Unparented and polled every 10 ms, so it keeps firing inside the nested event loop of the
    // dialog's exec().
    auto* timer = new QTimer;
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, answer, class_name] {
        QWidget* modal = QApplication::activeModalWidget();
        // With no modal open, or a modal of another class, the timer keeps running and waits for a
        // matching dialog; a null class_name accepts the first modal of any class.
        if (!modal || (class_name && !modal->inherits(class_name)))
            return;
        // Stopped and queued for deletion before answer runs, so each call answers exactly one
        // dialog, even when answer itself spins the event loop.
        timer->stop();
        timer->deleteLater();
        answer(modal);
    });
    timer->start();
}

void click_in_next_message_box(const QString& button_text, QString* seen_text) {
    answer_next_modal(
        [button_text, seen_text](QWidget* modal) {
            // The class filter below lets only message boxes through, so this cast yields a box.
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (seen_text)
                *seen_text = box->text();
            for (QAbstractButton* button : box->buttons())
                if (button->text().remove('&') == button_text) {
                    button->click();
                    return;
                }
            // Without a match the failure is recorded and the box is rejected, so the code waiting
            // in exec() still returns.
            ADD_FAILURE() << "no button " << button_text.toStdString();
            box->reject();
        },
        "QMessageBox");
}

// Each pass processes events for up to 20 ms; done is checked once more after the deadline, so a
// condition that came true on the last pass still counts.
bool wait_until(const std::function<bool()>& done, double seconds) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < seconds * 1000)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Three float columns, taken from fields 0 to 2 of each line, with raw and product logging both
// on; tests change single keys of the returned map.
Map generic_entry(const std::string& log_path) {
    return Map{{"module", "generic"},
               {"manufacturer", "Test"},
               {"model", "GEN"},
               {"serial_number", "042"},
               {"separator", Bytes{","}},
               {"terminator", Bytes{"\r\n"}},
               {"log_path", log_path},
               {"log_raw", true},
               {"log_products", true},
               {"variable_columns", List{0, 1, 2}},
               {"variable_types", List{"float", "float", "float"}},
               {"variable_names", List{"temp", "cond", "pres"}},
               {"variable_units", List{"degC", "S/m", "dbar"}},
               {"variable_precision", List{"%.3f", "%.4f", "%.2f"}}};
}

// The folder is named after the running test and the process id, for example
// selkora_UdpConnectionStoresItsAddressOnSuccess_4242, so it must be built while a test runs.
// Anything left under that name is removed first.
TempFolder::TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = std::filesystem::temp_directory_path() /
            ("selkora_" + std::string(info->name()) + "_" + std::to_string(::getpid()));
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::filesystem::remove_all(path_);
}

// Goes through Cfg itself, so the file has exactly the layout the program reads back.
void write_configuration(const std::filesystem::path& file, const Map& instruments,
                         const Map& interfaces) {
    Cfg cfg(file);
    cfg.instruments = instruments;
    cfg.interfaces = interfaces;
    cfg.write();
}

} // namespace selkora::testing
