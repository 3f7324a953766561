// The start-up dialog against a real configuration file: its lists, the three choices, and
// deleting an instrument, also one that another running copy deleted first.
#include "app/setup/dialog_startup.h"
#include "setup_test_support.h"

#include <QComboBox>
#include <QPushButton>

using namespace selkora;
using namespace selkora::setup_testing;

namespace {

// Two instruments, acs then generic, plus a placeholder acs form, so the setup list offers two
// templates.
class StartUp : public SetupFolder {
protected:
    void SetUp() override {
        SetupFolder::SetUp();
        // The form file only has to exist so that acs appears among the setup templates.
        add_form("setup_acs.ui", "<ui version=\"4.0\"/>");
        write_instruments({{"u-acs", Map{{"module", "acs"},
                                         {"manufacturer", "WetLabs"},
                                         {"model", "ACS"},
                                         {"serial_number", "301"}}},
                           {"u-gen", Map{{"module", "generic"},
                                         {"manufacturer", "Acme"},
                                         {"model", "GEN"},
                                         {"serial_number", "42"}}}});
        // The base SetUp read the store before these instruments were written, so it reads again.
        store().read();
    }

    // Returns every item text of the named combo box in list order.
    static QStringList items(QWidget& dialog, const char* list) {
        QStringList texts;
        auto* box = dialog.findChild<QComboBox*>(list);
        for (int i = 0; i < box->count(); ++i)
            texts << box->itemText(i);
        return texts;
    }

    static void choose(QWidget& dialog, const char* list, int index) {
        dialog.findChild<QComboBox*>(list)->setCurrentIndex(index);
    }
};

} // namespace

// Instruments show as manufacturer, model and serial number in file order, and templates appear
// sorted by form name.
TEST_F(StartUp, ListsInstrumentsInConfigurationOrderAndTemplatesByFileName) {
    DialogStartUp dialog(store());
    const QStringList instruments{"WetLabs ACS 301", "Acme GEN 42"};
    EXPECT_EQ(items(dialog, "combo_box_instrument_to_load"), instruments);
    EXPECT_EQ(items(dialog, "combo_box_instrument_to_delete"), instruments);
    EXPECT_EQ(items(dialog, "combo_box_instrument_to_setup"), (QStringList{"acs", "generic"}));
}

TEST_F(StartUp, LoadChoosesTheInstrumentAtItsPosition) {
    DialogStartUp dialog(store());
    // Index 1 is the second entry written, u-gen.
    choose(dialog, "combo_box_instrument_to_load", 1);
    click(dialog, "button_load");
    EXPECT_EQ(dialog.result(), DialogStartUp::LOAD_INSTRUMENT);
    EXPECT_EQ(dialog.selected_uuid(), "u-gen");
}

TEST_F(StartUp, SetupChoosesTheTemplate) {
    DialogStartUp dialog(store());
    choose(dialog, "combo_box_instrument_to_setup", 1);
    click(dialog, "button_setup");
    EXPECT_EQ(dialog.result(), DialogStartUp::SETUP_INSTRUMENT);
    EXPECT_EQ(dialog.selected_template(), "generic");
}

// Answering No must leave the entry in the file. The block ends that answerer before the Yes one
// starts, so each answerer sees only its own box.
TEST_F(StartUp, DeleteAsksAndRemovesTheEntryFromTheFileAndTheLists) {
    DialogStartUp dialog(store());
    choose(dialog, "combo_box_instrument_to_delete", 0);
    {
        BoxAnswerer no(QMessageBox::No);
        click(dialog, "button_delete");
        ASSERT_EQ(no.seen().size(), 1u);
        EXPECT_EQ(no.seen()[0].title, "Selkora: Delete WetLabs ACS 301");
        EXPECT_EQ(no.seen()[0].text, "Are you sure to delete instrument: WetLabs ACS 301 ?");
        EXPECT_TRUE(stored_instruments().contains("u-acs"));
    }
    BoxAnswerer yes(QMessageBox::Yes);
    click(dialog, "button_delete");

    // After Yes the entry leaves the file and both lists, so Load at index 0 now picks the
    // remaining instrument.
    EXPECT_EQ(yes.seen().size(), 1u);
    const Map stored = stored_instruments();
    EXPECT_FALSE(stored.contains("u-acs"));
    EXPECT_TRUE(stored.contains("u-gen"));
    EXPECT_EQ(items(dialog, "combo_box_instrument_to_load"), QStringList{"Acme GEN 42"});
    EXPECT_EQ(items(dialog, "combo_box_instrument_to_delete"), QStringList{"Acme GEN 42"});
    click(dialog, "button_load");
    EXPECT_EQ(dialog.selected_uuid(), "u-gen");
}

TEST_F(StartUp, DeletingAnInstrumentAnotherCopyDeletedShowsAConfigurationError) {
    DialogStartUp dialog(store());
    // A second Cfg removes u-gen from the file without the dialog's store knowing.
    Cfg other(cfg_file_);
    other.remove_instrument("u-gen");
    const std::string before = file_content();
    choose(dialog, "combo_box_instrument_to_delete", 1);

    BoxAnswerer yes(QMessageBox::Yes);
    click(dialog, "button_delete");

    // Box 0 is the confirmation and box 1 the error; the file must stay exactly as the other copy
    // left it.
    ASSERT_EQ(yes.seen().size(), 2u);
    EXPECT_EQ(yes.seen()[1].title, "Selkora: Configuration Error");
    EXPECT_EQ(yes.seen()[1].text, "Failed to delete instrument [u-gen] Acme GEN 42, configuration "
                                  "was updated by another instance of Selkora.");
    EXPECT_EQ(file_content(), before);
}

TEST_F(StartUp, WithNothingConfiguredOnlySetupIsOffered) {
    // With an empty file only Setup is enabled, since there is nothing to load or delete.
    write_instruments({});
    store().read();
    DialogStartUp dialog(store());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("button_load")->isEnabled());
    EXPECT_FALSE(dialog.findChild<QPushButton*>("button_delete")->isEnabled());
    EXPECT_TRUE(dialog.findChild<QPushButton*>("button_setup")->isEnabled());
}
