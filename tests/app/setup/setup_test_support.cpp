/*
 * Provides what the setup dialog tests share: one offscreen QApplication, a fixture that builds a
 * fresh folder per test, a timer-driven answerer for modal message boxes, and lookups of controls
 * by object name. SetUp copies the shipped forms into the folder and points the form loader at
 * them. It then writes an empty configuration and only after that creates and reads the test's own
 * store. Every other fixture helper uses the paths SetUp sets, and TearDown deletes the whole
 * folder.
 */
#include "setup_test_support.h"

#include "common/json.h"
#include "widgets/form_loader.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include <clocale>
#include <fstream>
#include <sstream>

namespace selkora::setup_testing {

namespace fs = std::filesystem;

namespace {

// Goes two directories up from the fixtures path, then into "resources"; a fixtures path a/b/c
// gives a/resources.
fs::path shipped_forms() {
    return fs::path(SELKORA_FIXTURES).parent_path().parent_path() / "resources";
}

// A missing control records a non-fatal failure and returns null, so every caller checks the
// pointer before use.
template <typename T> T* control(QWidget& dialog, const char* name) {
    T* found = dialog.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << "no control " << name;
    return found;
}

} // namespace

void ensure_application() {
    if (QApplication::instance())
        return;
    // Must be set before the QApplication is built so that no display is needed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // QApplication keeps references to argc and argv, so both are static and outlive it.
    static int argc = 1;
    static char name[] = "setup-dialog-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // QApplication may set the process locale from the environment; LC_NUMERIC is put back to C so
    // numbers keep '.' as the decimal point.
    std::setlocale(LC_NUMERIC, "C");
}

void SetupFolder::SetUp() {
    ensure_application();
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // Suite and test name joined; parameterised names contain '/', which would make subfolders, so
    // each becomes '_'. Suite StartUp, test X in process 123 gives setup_StartUp_X_123.
    std::string name = std::string(info->test_suite_name()) + "_" + info->name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    folder_ = fs::temp_directory_path() / ("setup_" + name + "_" + std::to_string(::getpid()));
    // Clears leftovers of an earlier run under the same name before re-creating the folder.
    fs::remove_all(folder_);
    forms_ = folder_ / "resources";
    fs::create_directories(forms_);
    add_form("startup.ui");
    add_form("setup_generic.ui");
    // Dialogs built during the test load their forms from this copy, including forms written by
    // add_form.
    set_forms_directory(forms_);
    cfg_file_ = folder_ / "selkora_cfg.json";
    // The empty configuration exists before the store is made and read, so the store starts with
    // no instruments.
    write_instruments({});
    store_ = std::make_unique<Cfg>(cfg_file_);
    store_->read();
}

void SetupFolder::TearDown() {
    fs::remove_all(folder_);
}

void SetupFolder::add_form(const std::string& name, const std::string& content) {
    // Empty content means copy the shipped file; copy_file throws if the target already exists,
    // while writing new content overwrites.
    if (content.empty())
        fs::copy_file(shipped_forms() / name, forms_ / name);
    else
        std::ofstream(forms_ / name) << content;
}

void SetupFolder::write_instruments(const Map& instruments) {
    // A separate Cfg writes the file, so store() keeps what it last read until the test calls its
    // read again.
    Cfg cfg(cfg_file_);
    cfg.instruments = instruments;
    cfg.write();
}

Map SetupFolder::stored_instruments() const {
    Cfg cfg(cfg_file_);
    cfg.read();
    return cfg.instruments;
}

std::string SetupFolder::file_content() const {
    std::ifstream in(cfg_file_, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

BoxAnswerer::BoxAnswerer(QMessageBox::StandardButton answer) : answer_(answer) {
    // A modal box runs its own nested event loop, so this 5 ms timer still fires while the click
    // that opened the box is blocked.
    timer_.setInterval(5);
    QObject::connect(&timer_, &QTimer::timeout, [this] { answer_open_box(); });
    timer_.start();
}

void BoxAnswerer::answer_open_box() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Only a visible message box that is the active modal widget is answered; other modal dialogs
    // are left alone.
    if (!box || !box->isVisible())
        return;
    seen_.push_back({box->windowTitle(), box->text(), box->detailedText()});
    // A box without the wanted button is rejected instead, so the test does not wait forever.
    if (QAbstractButton* button = box->button(answer_))
        button->click();
    else
        box->reject();
}

void set_text(QWidget& dialog, const char* line_edit, const QString& text) {
    if (auto* edit = control<QLineEdit>(dialog, line_edit))
        edit->setText(text);
}

QString text_of(QWidget& dialog, const char* line_edit) {
    auto* edit = control<QLineEdit>(dialog, line_edit);
    return edit ? edit->text() : QString();
}

void click(QWidget& dialog, const char* button) {
    if (auto* push = control<QPushButton>(dialog, button))
        push->click();
}

} // namespace selkora::setup_testing
