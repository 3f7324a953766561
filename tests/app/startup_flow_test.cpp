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

const std::string FIRST = "0b6f4f1e-9b0a-11ef-8a4b-0242ac120002";
const std::string SECOND = "1c7a5a2f-9b0a-11ef-8a4b-0242ac120002";

class StartupFlowTest : public ::testing::Test {
protected:
    void SetUp() override { prepare_offscreen(); }

    // The program object for the configuration file as it now is.
    App& app() {
        cfg.read();
        app_ = std::make_unique<App>(argc, argv, cfg);
        return *app_;
    }

    Map entry(const std::string& model) {
        Map e = generic_entry((folder.path() / "logs").string());
        e["model"] = model;
        return e;
    }

    TempFolder folder;
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    int argc = 1;
    char name[8] = "selkora";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<App> app_;
};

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
    answer_next_modal(
        [button, then](QWidget* dialog) {
            if (then)
                then();
            dialog->findChild<QPushButton*>(button)->click();
        },
        "selkora::DialogStartUp");
}

TEST_F(StartupFlowTest, LoadChosenInTheStartUpDialogBindsThatInstrument) {
    write_configuration(cfg.file(), Map{{FIRST, entry("ONE")}, {SECOND, entry("TWO")}});
    App& program = app();
    click_in_startup("button_load");
    ASSERT_EQ(program.start(), std::nullopt);
    EXPECT_EQ(program.main_window().instrument()->uuid(), FIRST);
}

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

TEST_F(StartupFlowTest, UnsupportedModuleEndsWithStatus255) {
    Map unknown = entry("ONE");
    unknown["module"] = "sonar9000";
    write_configuration(cfg.file(), Map{{FIRST, unknown}});
    EXPECT_EQ(app().start("0"), 255);
}

TEST_F(StartupFlowTest, InvalidEntryGivenAsArgumentEndsWithStatus255) {
    Map broken = entry("ONE");
    broken.erase("variable_units");
    write_configuration(cfg.file(), Map{{FIRST, broken}});
    EXPECT_EQ(app().start(QString::fromStdString(FIRST)), 255);
}

} // namespace
} // namespace selkora
