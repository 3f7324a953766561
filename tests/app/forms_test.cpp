// Every form the program loads holds the controls its owner reaches, of the kind it uses.
#include "gui_test_support.h"

#include "widgets/form_loader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <utility>
#include <vector>

namespace selkora {
namespace {

using namespace selkora::testing;
using Control = std::pair<const char*, const QMetaObject*>;

// One form file and the controls that code reaches in it, each given as an object name and the Qt
// class it must be or derive from.
struct Form {
    const char* file;
    std::vector<Control> controls;
};

// Meta-objects for the kinds the tables repeat most; other kinds are written out in place.
const QMetaObject* label = &QLabel::staticMetaObject;
const QMetaObject* line_edit = &QLineEdit::staticMetaObject;
const QMetaObject* button = &QPushButton::staticMetaObject;
const QMetaObject* combo = &QComboBox::staticMetaObject;
const QMetaObject* check = &QCheckBox::staticMetaObject;
const QMetaObject* buttons = &QDialogButtonBox::staticMetaObject;

// Built once on first use and kept for the whole run. Only child controls are listed, because each
// form is loaded into a plain QWidget owner.
const std::vector<Form>& forms() {
    static const std::vector<Form> all = {
        {"serial_connection.ui",
         {{"cb_port", combo},
          {"cb_baudrate", combo},
          {"cb_bytesize", combo},
          {"cb_parity", combo},
          {"cb_stopbits", combo},
          {"sb_timeout", &QDoubleSpinBox::staticMetaObject},
          {"button_box", buttons}}},
        {"socket_connection.ui",
         {{"le_ip", line_edit}, {"sb_port", &QSpinBox::staticMetaObject}, {"button_box", buttons}}},
        {"logger_options.ui",
         {{"le_log_path", line_edit},
          {"button_browse_log_directory", button},
          {"le_filename_template", line_edit},
          {"cb_prefix_diw", check},
          {"cb_prefix_fsw", check},
          {"cb_prefix_dark", check},
          {"cb_prefix_custom", check},
          {"le_prefix_custom", line_edit},
          {"button_box", buttons}}},
        {"widget_aux_data.ui", {{"group_box_aux_data_layout", &QFormLayout::staticMetaObject}}},
        {"widget_corvex_cal.ui",
         {{"tw_top", &QTabWidget::staticMetaObject},
          {"tw_bottom", &QTabWidget::staticMetaObject},
          {"ctrl_get_cfg", button},
          {"ctrl_set_cfg", button},
          {"ctrl_set_parameter", combo},
          {"ctrl_set_value", line_edit},
          {"ctrl_set_head", combo},
          {"ctrl_start", button},
          {"ctrl_stop", button},
          {"ctrl_cal", button},
          {"ctrl_int_time", combo},
          {"ctrl_light_dark_ratio", &QSpinBox::staticMetaObject}}},
        {"widget_file_explorer.ui",
         {{"tree_view", &QTreeView::staticMetaObject},
          {"btn_refresh", button},
          {"btn_download", button}}},
        {"dialog_download_files.ui",
         {{"view", &QPlainTextEdit::staticMetaObject}, {"button_box", buttons}}},
        {"widget_metadata.ui", {{"tree_widget_metadata", &QTreeWidget::staticMetaObject}}},
        {"widget_monitor.ui",
         {{"monitor_view", &QPlainTextEdit::staticMetaObject},
          {"command_field", line_edit},
          {"send_button", button}}},
        {"widget_select_channel.ui",
         {{"variables_search", line_edit}, {"list_variables", &QListView::staticMetaObject}}},
    };
    return all;
}

// The main form's controls are listed apart, because main.ui loads into a QMainWindow through its
// own loader; centralwidget only has to be some QWidget.
const std::vector<Control>& main_window_controls() {
    static const std::vector<Control> all = {
        {"dock_widget_primary", &QDockWidget::staticMetaObject},
        {"dock_widget_secondary", &QDockWidget::staticMetaObject},
        {"docked_widget_primary_layout", &QVBoxLayout::staticMetaObject},
        {"docked_widget_secondary_layout", &QVBoxLayout::staticMetaObject},
        {"centralwidget", &QWidget::staticMetaObject},
        {"label_app_version", label},
        {"label_instrument_name", label},
        {"label_open_port", label},
        {"label_status", label},
        {"label_clock", label},
        {"label_packets_received", label},
        {"label_packets_logged", label},
        {"label_packets_corrupted", label},
        {"le_filename", line_edit},
        {"le_directory", line_edit},
        {"button_setup", button},
        {"button_serial", button},
        {"button_log", button},
        {"button_figure_clear", button},
    };
    return all;
}

// findChild searches every descendant, not only direct children, and inherits lets a subclass
// pass. A missing control makes ASSERT_NE leave this helper, which skips the rest of that form's
// list, while the calling test goes on with the next form.
void expect_controls(QObject* owner, const char* file, const std::vector<Control>& controls) {
    for (const auto& [name, kind] : controls) {
        QObject* control = owner->findChild<QObject*>(name);
        ASSERT_NE(control, nullptr) << file << " lacks " << name;
        // Names both classes, for example "serial_connection.ui: sb_timeout is a QSpinBox, not a
        // QDoubleSpinBox".
        EXPECT_TRUE(control->metaObject()->inherits(kind))
            << file << ": " << name << " is a " << control->metaObject()->className() << ", not a "
            << kind->className();
    }
}

class FormTest : public ::testing::Test {
protected:
    // Widgets cannot be built without a QApplication; the helper creates it only for the first
    // test that needs it.
    void SetUp() override { ensure_qt_application(); }
};

TEST_F(FormTest, DialogAndPanelFormsHoldTheirControls) {
    // A fresh owner for each form, so a name shared by several forms, such as button_box, cannot
    // be found in an earlier form's widgets.
    for (const Form& form : forms()) {
        QWidget owner;
        load_form(&owner, form.file);
        expect_controls(&owner, form.file, form.controls);
    }
}

TEST_F(FormTest, MainWindowFormHoldsItsControlsAndADockOnEachSide) {
    QMainWindow window;
    load_main_window_form(&window, "main.ui");
    expect_controls(&window, "main.ui", main_window_controls());
    // The docks must sit in the left and right areas, not only exist.
    EXPECT_EQ(window.dockWidgetArea(window.findChild<QDockWidget*>("dock_widget_primary")),
              Qt::LeftDockWidgetArea);
    EXPECT_EQ(window.dockWidgetArea(window.findChild<QDockWidget*>("dock_widget_secondary")),
              Qt::RightDockWidgetArea);
    EXPECT_TRUE(window.centralWidget()->layout()->inherits("QVBoxLayout"));
}

TEST_F(FormTest, SerialFormOffersTheDefaultsAndEveryInterfaceText) {
    QWidget owner;
    load_form(&owner, "serial_connection.ui");
    // Collects every item text of the named combo box in order, so the EQ checks below also test
    // the order, while the baud rates only need to be present.
    auto texts = [&](const char* name) {
        QStringList all;
        auto* list = owner.findChild<QComboBox*>(name);
        for (int i = 0; i < list->count(); ++i)
            all << list->itemText(i);
        return all;
    };
    EXPECT_TRUE(texts("cb_baudrate").contains("19200"));
    EXPECT_TRUE(texts("cb_baudrate").contains("9600"));
    EXPECT_TRUE(texts("cb_baudrate").contains("115200"));
    EXPECT_EQ(texts("cb_bytesize"), QStringList({"5 bits", "6 bits", "7 bits", "8 bits"}));
    EXPECT_EQ(texts("cb_parity"), QStringList({"none", "even", "odd", "mark", "space"}));
    EXPECT_EQ(texts("cb_stopbits"), QStringList({"1", "1.5", "2"}));
}

// The icon must decode as an image, and the sound file must be over 1000 bytes, so an empty or
// cut-short file fails.
TEST_F(FormTest, ProgramIconAndAlarmSoundAreShipped) {
    EXPECT_FALSE(
        QPixmap(QString::fromStdString((resources_folder() / "selkora.ico").string())).isNull());
    EXPECT_TRUE(std::filesystem::file_size(resources_folder() / "alarm_1.wav") > 1000);
}

} // namespace
} // namespace selkora
