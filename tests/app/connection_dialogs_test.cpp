// The serial, socket and logger-option dialogs, filled from real configuration files.
#include "gui_test_support.h"

#include "app/dialog_logger_options.h"
#include "app/dialog_serial_connection.h"
#include "app/dialog_socket_connection.h"
#include "instruments/driver_table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

#include <fstream>

namespace selkora {
namespace {

using namespace selkora::testing;

// Each test gets a fresh temporary folder, a configuration file inside it, and an instrument whose
// log path lies in that folder.
class ConnectionDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ensure_qt_application();
        instrument =
            make_instrument("uuid-1", generic_entry((folder.path() / "logs").string()), signal);
    }

    // The serial dialog for a configuration that stored `settings` for the instrument.
    std::unique_ptr<DialogSerialConnection> serial_dialog(const Value& settings) {
        // The stored connection settings are written under the instrument's uuid and the file is
        // re-read before the dialog is built, since the dialog takes its starting values from cfg.
        write_configuration(cfg.file(), Map{{"uuid-1", generic_entry("logs")}},
                            Map{{"uuid-1", settings}});
        cfg.read();
        return std::make_unique<DialogSerialConnection>(*instrument, cfg);
    }

    // Finds the combo box by object name; a renamed widget makes findChild return null.
    QString selected(QWidget& dialog, const char* name) {
        return dialog.findChild<QComboBox*>(name)->currentText();
    }

    TempFolder folder;
    // Declared after folder, so folder is initialised first and its path exists when cfg is built.
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    InstrumentSignals signal;
    std::unique_ptr<Instrument> instrument;
};

// Every stored value is preselected and returned unchanged by settings(), including the fractional
// stop bits and timeout.
TEST_F(ConnectionDialogTest, StoredSerialSettingsArePreselected) {
    auto dialog = serial_dialog(Map{{"port", "/dev/ttyNONE"},
                                    {"baudrate", 9600},
                                    {"bytesize", 7},
                                    {"parity", "E"},
                                    {"stopbits", 1.5},
                                    {"timeout", 5.5}});
    EXPECT_EQ(selected(*dialog, "cb_baudrate"), "9600");
    EXPECT_EQ(selected(*dialog, "cb_bytesize"), "7 bits");
    EXPECT_EQ(selected(*dialog, "cb_parity"), "even");
    EXPECT_EQ(selected(*dialog, "cb_stopbits"), "1.5");
    EXPECT_DOUBLE_EQ(dialog->findChild<QDoubleSpinBox*>("sb_timeout")->value(), 5.5);
    const Map settings = dialog->settings();
    EXPECT_EQ(settings.at("baudrate"), Value(9600));
    EXPECT_EQ(settings.at("bytesize"), Value(7));
    EXPECT_EQ(settings.at("parity"), Value("E"));
    EXPECT_EQ(settings.at("stopbits"), Value(1.5));
    EXPECT_EQ(settings.at("timeout"), Value(5.5));
}

// Values the form does not offer fall back: 14400 baud shows 19200, 9 bits shows 8, "X" shows
// none, 3 stop bits shows 1, and the absent timeout is 2 seconds.
TEST_F(ConnectionDialogTest, SettingsTheFormDoesNotOfferFallBackToTheDefaults) {
    auto dialog =
        serial_dialog(Map{{"baudrate", 14400}, {"bytesize", 9}, {"parity", "X"}, {"stopbits", 3}});
    EXPECT_EQ(selected(*dialog, "cb_baudrate"), "19200");
    EXPECT_EQ(selected(*dialog, "cb_bytesize"), "8 bits");
    EXPECT_EQ(selected(*dialog, "cb_parity"), "none");
    EXPECT_EQ(selected(*dialog, "cb_stopbits"), "1");
    EXPECT_DOUBLE_EQ(dialog->timeout(), 2);
}

// The stored value is a bare port string, so baud rate, parity and timeout all come from the
// instrument's default_serial_* members and override the dialog's own defaults.
TEST_F(ConnectionDialogTest, InstrumentDefaultsReplaceTheDialogDefaults) {
    instrument->default_serial_baudrate = 9600;
    instrument->default_serial_parity = "O";
    instrument->default_serial_timeout = 0.5;
    auto dialog = serial_dialog("COM4"); // an older file: the bare port name
    EXPECT_EQ(selected(*dialog, "cb_baudrate"), "9600");
    EXPECT_EQ(selected(*dialog, "cb_parity"), "odd");
    EXPECT_DOUBLE_EQ(dialog->timeout(), 0.5);
}

// The port combo accepts typed text, so a path the system does not list, such as a
// pseudo-terminal, still reaches port() and settings().
TEST_F(ConnectionDialogTest, APortTheSystemDoesNotListCanBeTyped) {
    auto dialog = serial_dialog(Map{});
    dialog->findChild<QComboBox*>("cb_port")->setEditText("/tmp/selkora-pty");
    EXPECT_EQ(dialog->port(), "/tmp/selkora-pty");
    EXPECT_EQ(dialog->settings().at("port"), Value("/tmp/selkora-pty"));
}

// Socket settings use the socket_ip and socket_port keys in the same per-uuid map as serial
// settings.
TEST_F(ConnectionDialogTest, SocketDialogStartsFromTheStoredAddress) {
    write_configuration(cfg.file(), Map{{"uuid-1", generic_entry("logs")}},
                        Map{{"uuid-1", Map{{"socket_ip", "127.0.0.1"}, {"socket_port", 20101}}}});
    cfg.read();
    DialogSocketConnection dialog(*instrument, cfg);
    EXPECT_EQ(dialog.ip(), "127.0.0.1");
    EXPECT_EQ(dialog.port(), 20101);
}

// tick checks a box found by its object name.
class LoggerOptionsTest : public ConnectionDialogTest {
protected:
    void tick(DialogLoggerOptions& dialog, const char* name) {
        dialog.findChild<QCheckBox*>(name)->setChecked(true);
    }
};

// Ticked prefixes are joined before an underscore, the instrument part and the timestamp pattern;
// the cover prefix is that leading part with its underscore, and it is empty when nothing is
// ticked.
TEST_F(LoggerOptionsTest, TemplateFollowsTheTickedPrefixes) {
    DialogLoggerOptions dialog(*instrument);
    EXPECT_EQ(dialog.filename_template(), "GEN042_YYYYMMDD_hhmmss.raw");
    EXPECT_EQ(dialog.cover_log_prefix(), "");
    EXPECT_EQ(dialog.log_path().toStdString(), (folder.path() / "logs").string());
    tick(dialog, "cb_prefix_diw");
    tick(dialog, "cb_prefix_dark");
    EXPECT_EQ(dialog.filename_template(), "DIWDARK_GEN042_YYYYMMDD_hhmmss.raw");
    EXPECT_EQ(dialog.cover_log_prefix(), "DIWDARK_");
    dialog.findChild<QLineEdit*>("le_prefix_custom")->setText("X1");
    EXPECT_EQ(dialog.cover_log_prefix(), "DIWDARK_"); // the custom box is not ticked
    tick(dialog, "cb_prefix_custom");
    EXPECT_EQ(dialog.filename_template(), "DIWDARKX1_GEN042_YYYYMMDD_hhmmss.raw");
}

// Choices round-trip: written into an entry, they make a second dialog show the same prefixes,
// template and reconnection flag, and return equal choices.
TEST_F(LoggerOptionsTest, StartsFromThePrefixChoiceAndReconnectionKeptInTheEntry) {
    DialogLoggerOptions fresh(*instrument);
    fresh.start_from(generic_entry("logs"));
    EXPECT_EQ(fresh.cover_text(), "");
    EXPECT_TRUE(fresh.auto_reconnect()); // ticked when the entry says nothing

    tick(fresh, "cb_prefix_fsw");
    tick(fresh, "cb_prefix_custom");
    fresh.findChild<QLineEdit*>("le_prefix_custom")->setText("St7");
    fresh.findChild<QCheckBox*>("cb_auto_reconnect")->setChecked(false);
    Map entry = generic_entry("logs");
    for (const auto& [key, value] : fresh.choices())
        entry[key] = value;
    EXPECT_EQ(entry.at("auto_reconnect"), Value(false));

    DialogLoggerOptions again(*instrument);
    again.start_from(entry);
    EXPECT_EQ(again.cover_text(), "FSWSt7");
    EXPECT_EQ(again.filename_template(), "FSWSt7_GEN042_YYYYMMDD_hhmmss.raw");
    EXPECT_FALSE(again.auto_reconnect());
    EXPECT_EQ(again.choices(), fresh.choices());
}

TEST_F(LoggerOptionsTest, SaveRefusesAPrefixThatIsNotAFileName) {
    // Each custom prefix holds a path separator or a colon. Accepting shows a message box,
    // answered with OK, and leaves the dialog rejected.
    for (const char* custom : {"../up", "a/b", "x:y"}) {
        DialogLoggerOptions dialog(*instrument);
        tick(dialog, "cb_prefix_custom");
        dialog.findChild<QLineEdit*>("le_prefix_custom")->setText(custom);
        QString shown;
        // Arranged before accept(), so the click answers the box that accept raises, and shown
        // receives its text.
        click_in_next_message_box("OK", &shown);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << custom;
        EXPECT_TRUE(shown.startsWith("The file name prefix cannot hold")) << custom;
    }
}

// Accepting creates the missing nested folders, cruise and day1 both new; a path under a plain
// file cannot be created, so that dialog stays rejected with an explanation.
TEST_F(LoggerOptionsTest, SaveCreatesTheChosenFolderOrShowsWhyItCannot) {
    DialogLoggerOptions dialog(*instrument);
    const auto nested = folder.path() / "cruise" / "day1";
    dialog.findChild<QLineEdit*>("le_log_path")->setText(QString::fromStdString(nested.string()));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_TRUE(std::filesystem::is_directory(nested));

    std::ofstream(folder.path() / "plain_file") << "x";
    DialogLoggerOptions refused(*instrument);
    refused.findChild<QLineEdit*>("le_log_path")
        ->setText(QString::fromStdString((folder.path() / "plain_file" / "logs").string()));
    QString shown;
    click_in_next_message_box("OK", &shown);
    refused.accept();
    EXPECT_EQ(refused.result(), QDialog::Rejected);
    EXPECT_TRUE(shown.startsWith("Unable to create logging directory"));
}

// A stored address is shown and returned as is. Malformed text is refused on accept: a missing
// port, a non-numeric port, or an IPv6 address without brackets.
TEST_F(LoggerOptionsTest, ForwardingAddressIsKeptInTheEntryAndAMalformedOneIsRefused) {
    Map entry = generic_entry((folder.path() / "logs").string());
    entry["udp_forward"] = "127.0.0.1:5005";
    DialogLoggerOptions dialog(*instrument);
    dialog.start_from(entry);
    EXPECT_EQ(dialog.udp_forward(), "127.0.0.1:5005");
    EXPECT_EQ(dialog.choices().at("udp_forward"), Value("127.0.0.1:5005"));

    auto* field = dialog.findChild<QLineEdit*>("le_udp_forward");
    for (const char* bad : {"ship-data", "ship-data:port", "::1:5005"}) {
        field->setText(bad);
        QString shown;
        click_in_next_message_box("OK", &shown);
        dialog.accept();
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << bad;
        EXPECT_TRUE(shown.startsWith("Invalid forwarding address")) << shown.toStdString();
    }
    // Surrounding spaces are trimmed before the address is checked and stored, so choices holds
    // "[::1]:5005".
    field->setText("  [::1]:5005 ");
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.choices().at("udp_forward"), Value("[::1]:5005"));
}

} // namespace
} // namespace selkora
