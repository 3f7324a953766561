// The panels docked in the main window, driven through the instrument's signals, offscreen.
#include "widgets/aux_data_widget.h"
#include "widgets/form_loader.h"
#include "instruments/instrument_gui_members.h"
#include "widgets/metadata_widget.h"
#include "widgets/monitor_widget.h"
#include "widgets/panel_factory.h"
#include "widgets/select_channel_widget.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QTreeWidget>

namespace selkora {
namespace {

// Records what the panels ask of the instrument instead of acting on it: updates keeps each (name,
// checked) pair from the channel list, sent keeps each command from the monitor, and send_cmd
// reports success every time.
class PanelDriver : public Instrument, public InstrumentGuiMembers {
public:
    using Instrument::Instrument;
    void update_active_timeseries_variables(const std::string& name, bool state) override {
        updates.emplace_back(name, state);
    }
    bool send_cmd(const std::string& text) override {
        sent.push_back(text);
        return true;
    }
    std::vector<std::pair<std::string, bool>> updates;
    std::vector<std::string> sent;
};

class PanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        // These panels load their forms from the program's resources folder, two levels above the
        // fixtures, not from the fixture forms used by the dialog tests.
        set_forms_directory(std::filesystem::path(SELKORA_FIXTURES).parent_path().parent_path() /
                            "resources");
        register_signal_types();
        static int argc = 1;
        static char name[] = "panel-tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    InstrumentSignals signal;
    // Declared after signal so the signal object exists before the driver that uses it, and
    // outlives it.
    PanelDriver driver{"uuid-panel", Map{}, signal};
};

TEST(ShortName, SplitsTheClassNameAtInnerCapitals) {
    // The class name is cut before each inner capital and lowercased, with underscores between the
    // parts.
    EXPECT_EQ(short_name_of("AuxDataWidget"), "aux_data_widget");
    EXPECT_EQ(short_name_of("SelectChannelWidget"), "select_channel_widget");
}

TEST_F(PanelTest, AuxDataShowsOneRowPerNameAndColoursAlarmingValues) {
    driver.widget_aux_data_variable_names = {"battery", "state", "depth"};
    // The factory is given no parent, so the unique_ptr below owns the panel and deletes it at the
    // end of the test; the static_cast relies on the factory building the class named by the
    // string.
    auto* panel = static_cast<AuxDataWidget*>(make_panel("AuxDataWidget", driver, {}, nullptr));
    std::unique_ptr<QWidget> owner(panel);
    // One value label per variable name, each showing "?" until the first aux data arrives.
    ASSERT_EQ(panel->value_labels().size(), 3u);
    for (QLabel* value : panel->value_labels())
        EXPECT_EQ(value->text(), "?");

    // Values match the names by position: "ERROR" at index 1 turns its label red, and the number 7
    // that replaces it later clears the style again.
    emit signal.new_aux_data(List{12.5, "ERROR", 3});
    EXPECT_EQ(panel->value_labels()[0]->text(), "12.5");
    EXPECT_EQ(panel->value_labels()[1]->styleSheet(), "color: #e0463e;");
    emit signal.new_aux_data(List{12.5, 7, 3});
    EXPECT_EQ(panel->value_labels()[1]->text(), "7");
    EXPECT_EQ(panel->value_labels()[1]->styleSheet(), "");

    // reset() reads the names from the driver again, so the panel shrinks from three rows to one.
    driver.widget_aux_data_variable_names = {"battery"};
    panel->reset();
    EXPECT_EQ(panel->value_labels().size(), 1u);
}

TEST_F(PanelTest, ChannelSearchMatchesAnywhereWithoutRegardToCase) {
    driver.widget_active_timeseries_variables_names = {"abs_440", "c_AB2", "temp"};
    // temp is item 2 in the name list, so it is the only item that starts checked.
    driver.widget_active_timeseries_variables_selected = std::vector<std::string>{"temp"};
    auto* panel =
        static_cast<SelectChannelWidget*>(make_panel("SelectChannelWidget", driver, {}, nullptr));
    std::unique_ptr<QWidget> owner(panel);
    EXPECT_TRUE(panel->expanding());
    EXPECT_EQ(panel->model()->item(2)->checkState(), Qt::Checked);
    EXPECT_EQ(panel->model()->item(0)->checkState(), Qt::Unchecked);

    // "ab" matches inside "abs_440" and, ignoring case, inside "c_AB2", but not "temp"; the filter
    // keeps the model's order, so c_AB2 is row 1 of the two.
    panel->search()->setText("ab");
    ASSERT_EQ(panel->filter()->rowCount(), 2);
    EXPECT_EQ(panel->filter()->index(1, 0).data().toString(), "c_AB2");
    panel->model()->item(1)->setCheckState(Qt::Checked);
    // update() takes an index of the filter, not of the model, and reports the name and new state
    // of the item behind it to the driver.
    panel->update(panel->filter()->index(1, 0));
    ASSERT_EQ(driver.updates.size(), 1u);
    EXPECT_EQ(driver.updates[0], (std::pair<std::string, bool>{"c_AB2", true}));

    panel->search()->clear();
    EXPECT_EQ(panel->filter()->rowCount(), 3);
}

TEST_F(PanelTest, MonitorDropsCarriageReturnsAndKeepsEightyLines) {
    auto* panel = static_cast<MonitorWidget*>(make_panel("MonitorWidget", driver, {}, nullptr));
    std::unique_ptr<QWidget> owner(panel);
    // The carriage return is dropped and only the newline is kept.
    panel->show_chunk("OK\r\n");
    EXPECT_EQ(panel->view()->toPlainText(), "OK\n");
    // Eighty more lines push the oldest line, "OK", out, so the view holds 80 blocks.
    for (int i = 0; i < 80; ++i)
        panel->show_chunk(QByteArray("line ") + QByteArray::number(i) + "\n");
    EXPECT_FALSE(panel->view()->toPlainText().startsWith("OK"));
    EXPECT_EQ(panel->view()->document()->blockCount(), 80);

    panel->command_field()->setText("$get cfg");
    // send() hands the field's text to send_cmd and then empties the field, so a second call finds
    // nothing to send.
    panel->send();
    EXPECT_EQ(driver.sent, std::vector<std::string>{"$get cfg"});
    EXPECT_TRUE(panel->command_field()->text().isEmpty());
    panel->send(); // empty: nothing is sent
    EXPECT_EQ(driver.sent.size(), 1u);
}

TEST_F(PanelTest, MetadataFillsTheTreeAndClearResetsTheCounters) {
    driver.widget_metadata_keys = {{"SATHPL0001", {"dark", "light"}}, {"SATHED0001", {}}};
    // The counters 4 and 9 are not shown at first: the first row reads "0" until meta data
    // arrives.
    driver.widget_metadata_frame_counters = {4, 9};
    auto* panel = static_cast<MetadataWidget*>(make_panel("MetadataWidget", driver, {}, nullptr));
    std::unique_ptr<QWidget> owner(panel);
    QTreeWidget* tree = panel->tree();
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "0");
    EXPECT_EQ(tree->topLevelItem(0)->childCount(), 2);

    // Entries match the keys by position: the first sets the counter and the child values, the
    // second holds nothing and leaves row 1 at "0", and the third has no row to go to.
    emit signal.new_meta_data(MetaData{{Value(12), List{1.5, 2, 99}},
                                       {std::nullopt, std::nullopt},
                                       {Value("no row"), std::nullopt}});
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "12");
    // Child 1 (light) shows the second value of the list, 2; the extra value 99 has no child row.
    EXPECT_EQ(tree->topLevelItem(0)->child(1)->text(1), "2");
    EXPECT_EQ(tree->topLevelItem(1)->text(1), "0");

    // clear() zeroes the counters in the tree and in the driver alike.
    panel->clear();
    EXPECT_EQ(tree->topLevelItem(0)->text(1), "0");
    EXPECT_EQ(driver.widget_metadata_frame_counters, (std::vector<std::int64_t>{0, 0}));
}

TEST_F(PanelTest, UnknownPanelNamesBuildNothing) {
    // A name the factory does not know gives a null pointer, not an exception.
    EXPECT_EQ(make_panel("NoSuchWidget", driver, {}, nullptr), nullptr);
}

} // namespace
} // namespace selkora
