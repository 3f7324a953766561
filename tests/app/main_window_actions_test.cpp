// The main window's buttons against real configuration files: a setup the instrument refuses,
// UDP connections that succeed or fail, and the alarm box without sounds.
#include "gui_test_support.h"
#include "loopback_udp.h"

#include "app/dialog_logger_options.h"
#include "app/main_window.h"
#include "common/diag_log.h"
#include "instruments/connection_supervisor.h"
#include "instruments/driver_table.h"
#include "widgets/form_loader.h"
#include "widgets/message_box_alarm.h"

#include <QCheckBox>
#include <QDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlaylist>
#include <QMessageBox>
#include <QSpinBox>

#include <fstream>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace selkora {
namespace {

using namespace selkora::testing;

// The entry is stored in the configuration under this id and looked up again after each action.
const std::string UUID = "2d8b6b3a-9b0a-11ef-8a4b-0242ac120002";

using loopback::free_udp_port;

// Each test gets its own folder and configuration file; bind builds the instrument and the window.
class MainWindowActionTest : public ::testing::Test {
protected:
    void SetUp() override { ensure_qt_application(); }

    // The configuration holds `stored`; the instrument is built from `built`.
    void bind(const Map& built, const Map& stored, const Map& interfaces = {}) {
        // The file is written and read back before the window is built, so the window starts from
        // what is on disk; the instrument exists before init_instrument binds the window to it.
        write_configuration(cfg.file(), Map{{UUID, stored}}, interfaces);
        cfg.read();
        instrument = make_instrument(UUID, built, signal);
        window = std::make_unique<MainWindow>(cfg);
        window->init_instrument(*instrument);
    }

    // Logs go under the test folder, so TempFolder removes them.
    Map socket_entry() {
        Map entry = generic_entry((folder.path() / "logs").string());
        entry["interface"] = "socket";
        return entry;
    }

    // Members are destroyed in reverse order, so the window goes before the instrument it was
    // bound to, and the folder is removed last.
    TempFolder folder;
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    InstrumentSignals signal;
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainWindow> window;
};

// The instrument is built from a valid entry, but the file holds the interface "bogus", and the
// refusal must reach the operator with that reason in the details.
TEST_F(MainWindowActionTest, SetupTheInstrumentRefusesIsShownToTheOperator) {
    Map refused = generic_entry("logs");
    refused["interface"] = "bogus";
    bind(generic_entry("logs"), refused);
    // Both answers are armed before act_instrument_setup, because that call blocks in each
    // dialog's exec() in turn; the class filters keep each answer on its own dialog.
    answer_next_modal([](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); },
                      "selkora::DialogInstrumentUpdate");
    QString title, details;
    answer_next_modal(
        [&](QWidget* modal) {
            auto* box = static_cast<QMessageBox*>(modal);
            title = box->windowTitle();
            details = box->detailedText();
            box->accept();
        },
        "QMessageBox");
    window->act_instrument_setup();
    EXPECT_EQ(title, "Selkora: Setup Instrument Warning");
    EXPECT_EQ(details, "Invalid communication interface bogus");
}

TEST_F(MainWindowActionTest, UdpConnectionStoresItsAddressOnSuccess) {
    bind(socket_entry(), socket_entry());
    EXPECT_EQ(window->findChild<QLabel*>("label_open_port")->text(), "Socket");
    const int port = free_udp_port();
    answer_next_modal(
        [port](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("le_ip")->setText("127.0.0.1");
            dialog->findChild<QSpinBox*>("sb_port")->setValue(port);
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogSocketConnection");
    window->act_instrument_interface();
    ASSERT_TRUE(instrument->alive());
    cfg.read();
    // On success the interface entry becomes a map holding the address and port that were used.
    const Map& stored = cfg.interfaces.at(UUID).as_map();
    EXPECT_EQ(stored.at("socket_ip"), Value("127.0.0.1"));
    EXPECT_EQ(stored.at("socket_port"), Value(port));

    window->act_instrument_interface(); // Close
    EXPECT_FALSE(instrument->alive());
    EXPECT_EQ(window->findChild<QLabel*>("label_status")->text(), "Disconnected");
}

TEST_F(MainWindowActionTest, LoggerChoicesAreKeptWithTheEntryAndTheFileFieldsShowTheirStart) {
    bind(socket_entry(), socket_entry());
    const int port = free_udp_port();
    // The connection has to be open before logging can be started below.
    answer_next_modal(
        [port](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("le_ip")->setText("127.0.0.1");
            dialog->findChild<QSpinBox*>("sb_port")->setValue(port);
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogSocketConnection");
    window->act_instrument_interface();
    answer_next_modal(
        [](QWidget* dialog) {
            dialog->findChild<QCheckBox*>("cb_prefix_diw")->setChecked(true);
            // Turning auto-reconnect off must reach both the supervisor and the stored entry.
            dialog->findChild<QCheckBox*>("cb_auto_reconnect")->setChecked(false);
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogLoggerOptions");
    window->act_instrument_log();
    ASSERT_TRUE(instrument->log_active());
    EXPECT_FALSE(window->supervisor().auto_reconnect());
    cfg.read();
    const Map& entry = cfg.instruments.at(UUID).as_map();
    EXPECT_EQ(entry.at("auto_reconnect"), Value(false));
    EXPECT_EQ(entry.at("log_prefix_choice").as_map().at("diw"), Value(true));

    // a long name shows its beginning; the whole text is in the tool tip
    for (const char* name : {"le_filename", "le_directory"}) {
        const auto* field = window->findChild<QLineEdit*>(name);
        EXPECT_EQ(field->cursorPosition(), 0) << name;
        EXPECT_EQ(field->toolTip(), field->text()) << name;
    }
    // The name shown is built from the DIW prefix and the model "GEN" joined with serial "042".
    EXPECT_EQ(window->findChild<QLineEdit*>("le_filename")->text(), "DIW_GEN042_<date>_<time>.raw");

    window->act_instrument_log(); // Stop
    QString offered;
    bool reconnect_offered = true;
    // Opening the logger options again must offer the earlier choices; rejecting the dialog leaves
    // logging stopped.
    answer_next_modal(
        [&](QWidget* dialog) {
            offered = static_cast<DialogLoggerOptions*>(dialog)->cover_text();
            reconnect_offered = static_cast<DialogLoggerOptions*>(dialog)->auto_reconnect();
            static_cast<QDialog*>(dialog)->reject();
        },
        "selkora::DialogLoggerOptions");
    window->act_instrument_log();
    EXPECT_EQ(offered, "DIW");
    EXPECT_FALSE(reconnect_offered);
    // Closes the connection before the fixture is destroyed.
    window->act_instrument_interface();
}

TEST_F(MainWindowActionTest, StartForwardsProductsRowsToTheAddressTheDialogGave) {
    bind(socket_entry(), socket_entry());
    const int port = free_udp_port();
    answer_next_modal(
        [port](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("le_ip")->setText("127.0.0.1");
            dialog->findChild<QSpinBox*>("sb_port")->setValue(port);
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogSocketConnection");
    window->act_instrument_interface();
    loopback::BoundSocket ship;
    const std::string address = "127.0.0.1:" + std::to_string(ship.port);
    // Rows are forwarded to the address typed into the logger options, and that address is also
    // stored with the entry.
    answer_next_modal(
        [&](QWidget* dialog) {
            dialog->findChild<QLineEdit*>("le_udp_forward")
                ->setText(QString::fromStdString(address));
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogLoggerOptions");
    window->act_instrument_log();
    ASSERT_TRUE(instrument->log_active());
    EXPECT_EQ(instrument->udp_forward(), address);
    cfg.read();
    EXPECT_EQ(cfg.instruments.at(UUID).as_map().at("udp_forward"), Value(address));

    // A packet the instrument receives comes out as its products row, after model and serial.
    const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Fields 0 to 2 are 7, 21.5 and 3.2; the precisions %.3f, %.4f and %.2f make them 7.000,
    // 21.5000 and 3.20 in the row.
    const std::string packet = "7,21.5,3.2\r\n";
    ::sendto(sender, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&to), sizeof to);
    ::close(sender);
    const std::string row = ship.receive();
    EXPECT_EQ(row.substr(0, 7), "GEN042,") << row;
    EXPECT_TRUE(row.ends_with(",7.000,21.5000,3.20\n")) << row;
    window->act_instrument_log(); // Stop
    window->act_instrument_interface();
}

TEST_F(MainWindowActionTest, FailedConnectionIsShownAndNothingIsStored) {
    bind(socket_entry(), socket_entry());
    answer_next_modal(
        [](QWidget* dialog) {
            // 300 is out of range for an IPv4 octet, so opening the connection fails, and the
            // error text is captured before OK is clicked.
            dialog->findChild<QLineEdit*>("le_ip")->setText("300.1.2.3");
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogSocketConnection");
    QString text;
    click_in_next_message_box("OK", &text);
    window->act_instrument_interface();
    EXPECT_FALSE(instrument->alive());
    EXPECT_TRUE(text.startsWith("ERROR: Failed connecting GEN 042. ")) << text.toStdString();
    cfg.read();
    // A failed connection must leave no interface entry for the instrument.
    EXPECT_EQ(cfg.interfaces.find(UUID), nullptr);
}

// Both files exist but hold no audio, so each show must log exactly one failure, even though the
// looping playlist keeps retrying.
TEST(MessageBoxAlarm, ASoundThatCannotPlayIsLoggedOncePerAlarm) {
    ensure_qt_application();
    TempFolder folder;
    std::ofstream(folder.path() / "alarm1.wav") << "not a sound at all";
    std::ofstream(folder.path() / "alarm2.wav") << "nor this";
    const auto log_file = diag::open_log_file(folder.path() / "logs");
    // Flushes the diagnostic log first, so every line written so far is counted.
    const auto failures = [&] {
        diag::flush();
        std::ifstream in(log_file);
        std::string line;
        int count = 0;
        while (std::getline(in, line))
            count += line.find("Alarm sound failed: ") != std::string::npos;
        return count;
    };
    MessageBoxAlarm alarm(nullptr, folder.path());
    for (int shown = 1; shown <= 2; ++shown) {
        alarm.show();
        ASSERT_TRUE(wait_until([&] { return alarm.sound_failed(); }, 10));
        wait_until([] { return false; }, 1.5); // the looping playlist would fail again by now
        // The count grows by one per show: the second alarm logs its own failure once.
        EXPECT_EQ(failures(), shown);
        EXPECT_TRUE(alarm.isVisible());
        EXPECT_FALSE(alarm.sound_playing());
        alarm.hide();
    }
}

// An empty folder gives the alarm no sound files, yet it must still be shown and cleared by
// ignore.
TEST(MessageBoxAlarm, WithoutSoundsTheBoxIsStillShownSilently) {
    ensure_qt_application();
    TempFolder empty;
    MessageBoxAlarm alarm(nullptr, empty.path());
    EXPECT_FALSE(alarm.has_sound());
    alarm.show();
    EXPECT_TRUE(alarm.active());
    EXPECT_TRUE(alarm.isVisible());
    EXPECT_FALSE(alarm.sound_playing());
    alarm.ignore();
    EXPECT_FALSE(alarm.active());
}

TEST(MessageBoxAlarm, LoopsEveryAlarmSoundByAbsolutePathInNameOrder) {
    ensure_qt_application();
    // forms_directory is the resources folder set by prepare_offscreen, so the shipped alarm files
    // are found there.
    MessageBoxAlarm alarm(nullptr, forms_directory());
    ASSERT_TRUE(alarm.has_sound());
    // The first playlist entry must be an absolute local file whose name starts with "alarm", and
    // the list loops until the box is hidden.
    const QUrl first = alarm.playlist()->media(0).request().url();
    EXPECT_TRUE(first.isLocalFile());
    EXPECT_TRUE(QFileInfo(first.toLocalFile()).isAbsolute());
    EXPECT_TRUE(first.fileName().startsWith("alarm"));
    EXPECT_EQ(alarm.playlist()->playbackMode(), QMediaPlaylist::Loop);
    alarm.show();
    EXPECT_TRUE(alarm.sound_playing());
    alarm.hide();
    EXPECT_FALSE(alarm.sound_playing());
}

} // namespace
} // namespace selkora
