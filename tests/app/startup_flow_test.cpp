// The start-up flow against real configuration files: the argument as UUID or position, an
// unknown argument, older files, and the ways the start ends the program.
#include "gui_test_support.h"

#include "app/app.h"
#include "app/main_window.h"
#include "common/json.h"

#include <QDialog>
#include <QPushButton>

#include <fstream>
#include <sstream>

namespace selkora {
namespace {

using namespace selkora::testing;

// FIRST is written first in every file here, so position 0 refers to it and position 1 to SECOND.
const std::string FIRST = "0b6f4f1e-9b0a-11ef-8a4b-0242ac120002";
const std::string SECOND = "1c7a5a2f-9b0a-11ef-8a4b-0242ac120002";

class StartupFlowTest : public ::testing::Test {
protected:
    void SetUp() override { prepare_offscreen(); }

    // The program object for the configuration file as it now is.
    App& app() {
        // Each call rereads the file and replaces any earlier App, so the App sees the current
        // contents.
        cfg.read();
        app_ = std::make_unique<App>(argc, argv, cfg);
        return *app_;
    }

    Map entry(const std::string& model) {
        // A generic entry that logs under the test folder; the model tells entries apart.
        Map e = generic_entry((folder.path() / "logs").string());
        e["model"] = model;
        return e;
    }

    TempFolder folder;
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    // Kept as members so they stay valid for as long as the App built from them.
    int argc = 1;
    char name[8] = "selkora";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<App> app_;
};

// The argument may be a UUID or a position in file order. In each case start returns an empty
// optional, so it does not end the program, and the main window holds the named instrument.
TEST_F(StartupFlowTest, ArgumentNamingAConfiguredInstrumentLoadsItWithoutDialogs) {
    write_configuration(cfg.file(), Map{{FIRST, entry("ONE")}, {SECOND, entry("TWO")}});
    struct Case {
        QString argument;
        std::string uuid;
    };
    for (const Case& c :
         {Case{QString::fromStdString(SECOND), SECOND}, Case{"0", FIRST}, Case{"1", SECOND}}) {
        App& program = app();
        EXPECT_EQ(program.start(c.argument), std::nullopt) << c.argument.toStdString();
        ASSERT_NE(program.main_window().instrument(), nullptr);
        EXPECT_EQ(program.main_window().instrument()->uuid(), c.uuid);
        app_.reset();
    }
}

// Position 2 does not exist with one instrument, so the start-up dialog opens, and rejecting it
// makes start return 0 with nothing bound.
TEST_F(StartupFlowTest, UnknownArgumentShowsTheStartUpDialogAndClosingItEndsWithZero) {
    write_configuration(cfg.file(), Map{{FIRST, entry("ONE")}});
    App& program = app();
    bool shown = false;
    answer_next_modal(
        [&](QWidget* dialog) {
            shown = true;
            static_cast<QDialog*>(dialog)->reject();
        },
        "selkora::DialogStartUp");
    EXPECT_EQ(program.start("2"), 0);
    EXPECT_TRUE(shown);
    EXPECT_EQ(program.main_window().instrument(), nullptr);
}

// Clicks the named button of the start-up dialog that opens next.
void click_in_startup(const char* button, std::function<void()> then = {}) {
    // then() runs before the click, so answers it queues are waiting when the click opens the next
    // dialogs.
    answer_next_modal(
        [button, then](QWidget* dialog) {
            if (then)
                then();
            dialog->findChild<QPushButton*>(button)->click();
        },
        "selkora::DialogStartUp");
}

// Load with the default selection binds the first instrument.
TEST_F(StartupFlowTest, LoadChosenInTheStartUpDialogBindsThatInstrument) {
    write_configuration(cfg.file(), Map{{FIRST, entry("ONE")}, {SECOND, entry("TWO")}});
    App& program = app();
    click_in_startup("button_load");
    ASSERT_EQ(program.start(), std::nullopt);
    EXPECT_EQ(program.main_window().instrument()->uuid(), FIRST);
}

// Setup opens the create dialog, and rejecting it shows the start-up dialog again, whose rejection
// returns 0. Each answer queues the next one, so startups reaching 2 proves the dialog opened a
// second time.
TEST_F(StartupFlowTest, CancelledCreationReturnsToTheStartUpDialog) {
    write_configuration(cfg.file(), Map{{FIRST, entry("ONE")}});
    App& program = app();
    int startups = 0;
    click_in_startup("button_setup", [&] {
        ++startups;
        answer_next_modal(
            [&](QWidget* create) {
                static_cast<QDialog*>(create)->reject();
                answer_next_modal(
                    [&](QWidget* again) {
                        ++startups;
                        static_cast<QDialog*>(again)->reject();
                    },
                    "selkora::DialogStartUp");
            },
            "selkora::DialogInstrumentCreate");
    });
    EXPECT_EQ(program.start(), 0);
    EXPECT_EQ(startups, 2);
}

// An older file with instruments as a JSON array: position 1 still finds TWO, and afterwards the
// file holds an object with both entries.
TEST_F(StartupFlowTest, OlderFileWithAnInstrumentArrayIsMigratedInOrder) {
    std::ofstream(cfg.file()) << R"({"instruments": [)" << write_json(Value(entry("ONE"))) << ", "
                              << write_json(Value(entry("TWO"))) << "]}";
    App& program = app();
    ASSERT_EQ(program.start("1"), std::nullopt);
    EXPECT_EQ(program.main_window().instrument()->model(), "TWO");
    std::stringstream text;
    text << std::ifstream(cfg.file()).rdbuf();
    const Value stored = parse_json(text.str());
    EXPECT_TRUE(stored.as_map().at("instruments").is_map());
    EXPECT_EQ(stored.as_map().at("instruments").as_map().size(), 2u);
}

// Answers the next error box with OK, keeping its text.
void close_next_error_box(QString* text) {
    // Clicks the OK button of the next message box and stores its text in *text.
    click_in_next_message_box("OK", text);
}

// An unknown module and an entry without variable_units. Named by argument, each shows an error
// box, and start returns 255 with nothing bound.
TEST_F(StartupFlowTest, AnEntryGivenAsArgumentThatCannotLoadIsShownThenEndsWithItsStatus) {
    Map unknown = entry("ONE");
    unknown["module"] = "sonar9000";
    Map broken = entry("TWO");
    broken.erase("variable_units");
    write_configuration(cfg.file(), Map{{FIRST, unknown}, {SECOND, broken}});
    struct Case {
        QString argument;
        std::string shown;
    };
    for (const Case& c : {Case{"0", "Instrument module not supported: \"sonar9000\""},
                          Case{QString::fromStdString(SECOND), "variable_units"}}) {
        App& program = app();
        QString shown;
        close_next_error_box(&shown);
        EXPECT_EQ(program.start(c.argument), 255);
        EXPECT_TRUE(shown.contains(QString::fromStdString(c.shown))) << shown.toStdString();
        EXPECT_EQ(program.main_window().instrument(), nullptr);
        app_.reset();
    }
}

// The same refusal after choosing Load in the dialog does not end the start. The error box is
// closed, the start-up dialog returns, and rejecting it ends with 0.
TEST_F(StartupFlowTest, ARefusedEntryChosenInTheStartUpDialogIsShownThenTheDialogComesBack) {
    Map unknown = entry("ONE");
    unknown["module"] = "sonar9000";
    write_configuration(cfg.file(), Map{{FIRST, unknown}});
    App& program = app();
    QString shown;
    int startups = 0;
    click_in_startup("button_load", [&] {
        ++startups;
        close_next_error_box(&shown);
        answer_next_modal(
            [&](QWidget* again) {
                ++startups;
                static_cast<QDialog*>(again)->reject();
            },
            "selkora::DialogStartUp");
    });
    EXPECT_EQ(program.start(), 0);
    EXPECT_EQ(startups, 2);
    EXPECT_TRUE(shown.contains("Instrument module not supported")) << shown.toStdString();
}

// Invalid JSON and a non-object instruments value give status 1, and a file without instruments
// gives 255. The message is the file path followed by the reason; column 18 in the first case is
// the x after the inner opening brace.
TEST_F(StartupFlowTest, ABrokenConfigurationFileIsShownInOneLineAndEndsTheStart) {
    struct Case {
        std::string text;
        int status;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {R"({"instruments": {x}})", 1,
         ": not a valid configuration file: line 1, column 18: expected a name in double quotes"},
        {R"({"instruments": 3})", 1,
         ": not a valid configuration file: \"instruments\" is not an object"},
        {R"({"interfaces": {}})", 255, ": Unable to load instruments from configuration file."},
    };
    app_ = std::make_unique<App>(argc, argv, cfg); // the boxes need the application object
    for (const Case& c : cases) {
        std::ofstream(cfg.file()) << c.text;
        QString shown;
        close_next_error_box(&shown);
        EXPECT_EQ(App::read_configuration(cfg), c.status) << c.text;
        EXPECT_EQ(shown.toStdString(), cfg.file().string() + c.shown);
    }
}

// A missing file is read without error, then start offers the start-up dialog. The file written
// must match the shipped default byte for byte.
TEST_F(StartupFlowTest, AFirstStartWithoutConfigurationCreatesItAndOffersTheStartUpDialog) {
    ASSERT_FALSE(std::filesystem::exists(cfg.file()));
    app_ = std::make_unique<App>(argc, argv, cfg);
    EXPECT_EQ(App::read_configuration(cfg), std::nullopt);
    bool offered = false;
    answer_next_modal(
        [&](QWidget* dialog) {
            offered = true;
            static_cast<QDialog*>(dialog)->reject();
        },
        "selkora::DialogStartUp");
    EXPECT_EQ(app_->start(), 0);
    EXPECT_TRUE(offered);
    std::stringstream text;
    text << std::ifstream(cfg.file()).rdbuf();
    EXPECT_EQ(text.str(), R"({"instruments": {}, "interfaces": {}})");
    std::stringstream shipped;
    // The shipped default is found relative to the fixtures folder.
    shipped << std::ifstream(std::filesystem::path(SELKORA_FIXTURES) / ".." / ".." / "app" /
                             "selkora_cfg.json")
                   .rdbuf();
    EXPECT_EQ(shipped.str(), text.str()) << "the shipped default and the program's own differ";
}

} // namespace
} // namespace selkora
