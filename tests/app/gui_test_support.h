#pragma once
// What the offscreen window tests share: a Qt application, the source tree's forms, answering
// modal dialogs, temporary folders and a generic instrument entry.
#include "common/cfg.h"
#include "common/utc_time.h"
#include "common/value.h"

#include <gtest/gtest.h>

#include <QString>

#include <filesystem>
#include <functional>
#include <string>

class QWidget;

namespace selkora::testing {

// The forms, icon and sounds of the source tree.
std::filesystem::path resources_folder();

// Creates the offscreen QApplication once for the test program (for tests that do not build
// the program's own App) and points the form loader at the source tree.
void ensure_qt_application();
// Only the platform and the forms: for tests that build an App themselves.
void prepare_offscreen();

// Runs `answer` on the next modal dialog that opens (polled from the event loop), so that a
// test can drive code that calls exec(). `class_name` filters by the dialog's class.
void answer_next_modal(std::function<void(QWidget*)> answer, const char* class_name = nullptr);
// Clicks the button with this text in the next modal message box.
void click_in_next_message_box(const QString& button_text, QString* seen_text = nullptr);

// Runs the event loop until `done` or `seconds` pass; returns done().
bool wait_until(const std::function<bool()>& done, double seconds);

// A generic instrument of three float columns separated by ",", lines ending in CR LF.
Map generic_entry(const std::string& log_path);

// A clock tests move by hand.
class ManualClock : public Clock {
public:
    double now() const override { return now_; }
    void set(double seconds) { now_ = seconds; }
    void advance(double seconds) { now_ += seconds; }

private:
    double now_ = 1'700'000'000;
};

// A fresh folder per test, removed afterwards.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Writes a configuration file with these instruments and interfaces.
void write_configuration(const std::filesystem::path& file, const Map& instruments,
                         const Map& interfaces = {});

} // namespace selkora::testing
