#pragma once
// What the setup dialog tests share: an offscreen application, a folder with its own forms and
// configuration file per test, and an answerer for the modal message boxes the dialogs open.
#include "common/cfg.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <QMessageBox>
#include <QString>
#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace selkora::setup_testing {

// Creates the offscreen QApplication once for the test program.
void ensure_application();

// A fresh folder per test holding "resources" (the shipped start-up and generic forms) and
// "selkora_cfg.json" with no instrument; the form loader reads that "resources".
class SetupFolder : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Copies a shipped form into the test's forms folder, or writes `content` under `name`.
    void add_form(const std::string& name, const std::string& content = {});
    // Writes the configuration file with these instruments (entries in this order).
    void write_instruments(const Map& instruments);
    // The instruments of the file as another copy of the program would read them now.
    Map stored_instruments() const;
    std::string file_content() const;
    // This copy's configuration store, read at the start of the test.
    Cfg& store() { return *store_; }

    std::filesystem::path folder_, forms_, cfg_file_;
    std::unique_ptr<Cfg> store_;
};

struct SeenBox {
    QString title, text, details;
};

// Answers every modal message box that opens while it lives by pressing `answer`, and records
// what each box showed. Driven from the event loop of the box itself, so no timing matters.
class BoxAnswerer {
public:
    explicit BoxAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok);
    const std::vector<SeenBox>& seen() const { return seen_; }

private:
    void answer_open_box();

    QMessageBox::StandardButton answer_;
    QTimer timer_;
    std::vector<SeenBox> seen_;
};

// Control helpers: the named control of `dialog`, failing the test when it is absent.
void set_text(QWidget& dialog, const char* line_edit, const QString& text);
QString text_of(QWidget& dialog, const char* line_edit);
void click(QWidget& dialog, const char* button);

} // namespace selkora::setup_testing
