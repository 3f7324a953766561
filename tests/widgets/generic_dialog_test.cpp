// The base of the form dialogs: the Run button, its states, and the check of the fields.
#include "widgets/form_loader.h"
#include "widgets/generic_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

namespace selkora {
namespace {

// Builds its form from the "example_dialog" fixture and only counts calls to start(), so a test
// can tell whether a click on Run reached start() without any real work being done.
class ExampleDialog : public GenericDialog {
public:
    ExampleDialog(Instrument& instrument) : GenericDialog("example_dialog") {
        instrument_ = &instrument;
    }
    void start() override { ++runs; }
    int runs = 0;
};

class GenericDialogTest : public ::testing::Test {
protected:
    // The offscreen platform has to be set before QApplication is created, argc and argv are
    // static because QApplication keeps references to them for its whole life, and the instance
    // check avoids making a second application when another suite in the same process already made
    // one.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        set_forms_directory(std::filesystem::path(SELKORA_FIXTURES) / "widgets");
        register_signal_types();
        static int argc = 1;
        static char name[] = "dialog-tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    CorvexSignals signal;
    // Declared after signal so that signal is constructed first and outlives the instrument that
    // was handed it; the second test spies on this same object for warnings.
    Instrument instrument{"uuid-dialog", Map{}, signal};
};

TEST_F(GenericDialogTest, RunButtonStartsAndShowsWhileProcessing) {
    ExampleDialog dialog(instrument);
    dialog.run_button()->click();
    EXPECT_EQ(dialog.runs, 1);
    // Disabling and enabling change both the button's text and whether it can be clicked, as the
    // checks below expect.
    dialog.disable_run_button();
    EXPECT_EQ(dialog.run_button()->text(), "Processing ...");
    EXPECT_FALSE(dialog.run_button()->isEnabled());
    dialog.enable_run_button();
    EXPECT_EQ(dialog.run_button()->text(), "Run");
    EXPECT_TRUE(dialog.run_button()->isEnabled());

    // The Close button of the button box ends the dialog as accepted, not rejected.
    dialog.findChild<QDialogButtonBox*>("button_box")->button(QDialogButtonBox::Close)->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(GenericDialogTest, EmptyLineEditsFailTheCheckUnlessIgnored) {
    ExampleDialog dialog(instrument);
    QSignalSpy warnings(&signal, &CorvexSignals::warning);
    // Only le_recording is filled, so another le_ field of the form is left empty and the check
    // fails with one warning on the instrument's signal.
    dialog.findChild<QLineEdit*>("le_recording")->setText("run1.bin");
    EXPECT_FALSE(dialog.check_fields_passed());
    ASSERT_EQ(warnings.count(), 1);
    // The warning text is compared word for word, exactly as the dialog emits it.
    EXPECT_EQ(warnings[0][0].toString(), "All fields must be field.");
    // Controls not named "le_..." are not fields.
    EXPECT_TRUE(dialog.check_fields_passed({"le_optional_note"}));
}

} // namespace
} // namespace selkora
