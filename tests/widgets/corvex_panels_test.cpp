// The Corvex control panel, file explorer and download dialog, offscreen, against a driver
// double that answers the console as the instrument would, then on the real driver and the
// simulated instrument.
#include "../instruments/temp_dir.h"
#include "../tools/child_process.h"
#include "instruments/corvex.h"
#include "instruments/corvex/corvex_control.h"
#include "instruments/instrument_gui_members.h"
#include "widgets/corvex_cal_widget.h"
#include "widgets/dialog_download_files.h"
#include "widgets/file_explorer_widget.h"
#include "widgets/file_tree_model.h"
#include "widgets/form_loader.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>

#include <map>
#include <memory>
#include <thread>

namespace selkora {
namespace {

namespace fs = std::filesystem;

// Stands in for the Corvex driver. It records each command and its timing flag, then replies
// through `answer` on the next event-loop turn, after send_cmd has returned, as an instrument's
// reply would.
class ConsoleDouble : public Instrument, public InstrumentGuiMembers, public CorvexControl {
public:
    ConsoleDouble(CorvexSignals& signal)
        : Instrument("uuid-corvex", Map{}, signal), signal_(signal) {}

    CorvexSignals& corvex_signal() const override { return signal_; }
    bool send_cmd(const std::string& command, bool check_timing) override {
        // Refuses like the driver when disconnected: a warning signal and no command recorded.
        if (!connected) {
            emit signal_.warning("Instrument must be connected before sending commands.");
            return false;
        }
        sent.push_back(command);
        timing.push_back(check_timing);
        if (answer)
            QTimer::singleShot(0, [this, command] { answer(command); });
        return true;
    }
    // The single-argument form checks timing, as the top-level "list" in the explorer test shows.
    bool send_cmd(const std::string& command) override { return send_cmd(command, true); }
    bool command_mode() const override { return command_mode_; }
    void set_command_mode(bool active) override { command_mode_ = active; }
    // Reads the configuration mirror; a key that is absent gives nullopt, which the panel shows as
    // an empty value.
    std::optional<Value> get_local_cfg(const std::string& key) const override {
        const auto it = local.find(key);
        return it == local.end() ? std::nullopt : std::optional<Value>(it->second);
    }
    std::vector<std::string> local_cfg_keys() const override { return {}; }
    // PRT gives 1001 and every other side gives 1002: the serials the head selection writes.
    long long get_head_kvs_sn(std::string_view side) const override {
        return side == "PRT" ? 1001 : 1002;
    }
    // The listings that `answer` adds here are what the explorer builds its model from.
    MapFileSystem& local_file_system() override { return map; }

    bool connected = true;
    std::vector<std::string> sent;
    std::vector<bool> timing;
    std::map<std::string, Value> local;
    MapFileSystem map;
    // Left empty, commands are recorded but never answered, so a transfer never ends.
    std::function<void(const std::string&)> answer;

private:
    CorvexSignals& signal_;
    bool command_mode_ = false;
};

// Closes every message box that opens and keeps its text.
class MessageBoxes {
public:
    // Message boxes run their own modal loop and block the test, so a 10 ms timer finds the active
    // one. It keeps the box's text and presses `button`, or rejects the box if it has no such
    // button.
    MessageBoxes(QMessageBox::StandardButton button = QMessageBox::Ok) {
        QObject::connect(&timer_, &QTimer::timeout, [this, button] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts.push_back(box->text());
                if (QAbstractButton* chosen = box->button(button))
                    chosen->click();
                else
                    box->reject();
            }
        });
        timer_.start(10);
    }
    QStringList texts;

private:
    QTimer timer_;
};

// Runs the event loop in 10 ms slices until `done` holds or `ms` have passed. It checks once more
// at the end, so a condition met right at the deadline still counts.
bool wait_until(const std::function<bool()>& done, int ms = 3000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

class CorvexPanelTest : public ::testing::Test {
protected:
    // The offscreen platform must be chosen before the QApplication exists. argc and argv are
    // static because QApplication keeps references to them, and one application serves every test
    // in the binary.
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        set_forms_directory(std::filesystem::path(SELKORA_FIXTURES).parent_path().parent_path() /
                            "resources");
        register_signal_types();
        static int argc = 1;
        static char name[] = "corvex-panel-tests";
        static char* argv[] = {name, nullptr};
        if (!QApplication::instance())
            new QApplication(argc, argv);
    }

    // An instrument whose root holds CONFIG.BCK, DATA (two files) and an empty FREEFALL.
    void answer_like_the_instrument() {
        // Paths come back lowercased with doubled backslashes. Each listing is stored and then
        // announced with cmd_list, which lets the explorer continue.
        driver.answer = [this](const std::string& command) {
            if (command == "list") {
                driver.map.add_files("0:", {"File\t512\t2021-10-27 12:51:14\tCONFIG.BCK",
                                            "Dir\t0\t2021-10-27 12:51:14\tDATA",
                                            "Dir\t0\t2021-10-27 12:51:14\tFREEFALL"});
                emit signal.cmd_list();
            } else if (command == "list 0:\\\\data") {
                driver.map.add_files("0:\\\\data", {"File\t10\t2021-10-27 12:51:14\tA.TXT",
                                                    "File\t2048\t2021-10-27 12:51:14\tB.TXT"});
                emit signal.cmd_list();
            } else if (command == "list 0:\\\\freefall") {
                // The empty folder is still answered, so the explorer does not wait for it.
                driver.map.add_files("0:\\\\freefall", {});
                emit signal.cmd_list();
            } else if (command.rfind("dump * ", 0) == 0) {
                emit signal.cmd_dump_progress(5);
                emit signal.cmd_dump(command.find("a.txt") != std::string::npos ? 10 : 2048);
            }
        };
    }

    // Declared before driver, because members are built in declaration order and the driver binds
    // a reference to it.
    CorvexSignals signal;
    ConsoleDouble driver{signal};
};

TEST_F(CorvexPanelTest, ControlsFollowTheCommandMode) {
    CorvexCalWidget panel(driver);
    auto* start = panel.findChild<QPushButton*>("ctrl_start");
    auto* stop = panel.findChild<QPushButton*>("ctrl_stop");
    auto* parameter = panel.findChild<QComboBox*>("ctrl_set_parameter");
    // The parameter list is fixed: 56 entries with FRMPRTSN at index 8.
    EXPECT_EQ(parameter->count(), 56);
    EXPECT_EQ(parameter->itemText(8), "FRMPRTSN");
    // Outside command mode only stop is usable, and the explorer cannot refresh.
    EXPECT_FALSE(start->isEnabled());
    EXPECT_TRUE(stop->isEnabled());
    EXPECT_FALSE(panel.file_explorer()->refresh_button()->isEnabled());

    // Clicking stop only sends the command; the mode changes when the signal arrives, as the
    // driver would emit it.
    stop->click();
    emit signal.toggle_command_mode(true);
    QApplication::processEvents();
    EXPECT_TRUE(start->isEnabled());
    EXPECT_TRUE(driver.command_mode());
    EXPECT_TRUE(panel.file_explorer()->refresh_button()->isEnabled());

    // The cal command carries the integration time chosen here.
    panel.findChild<QComboBox*>("ctrl_int_time")->setCurrentText("64");
    panel.findChild<QPushButton*>("ctrl_cal")->click();
    parameter->setCurrentText("MSGLEVEL");
    panel.findChild<QLineEdit*>("ctrl_set_value")->setText("3");
    panel.findChild<QPushButton*>("ctrl_set_cfg")->click();
    panel.findChild<QPushButton*>("ctrl_get_cfg")->click();
    start->click();
    // The commands appear in click order, each as one string.
    EXPECT_EQ(driver.sent,
              (std::vector<std::string>{"stop", "cal 64 5", "set MSGLEVEL 3", "get cfg", "start"}));
    // Leaving command mode disables start again.
    emit signal.toggle_command_mode(false);
    QApplication::processEvents();
    EXPECT_FALSE(start->isEnabled());
}

TEST_F(CorvexPanelTest, ParameterValuesAndHeadsFollowTheMirror) {
    CorvexCalWidget panel(driver);
    auto* parameter = panel.findChild<QComboBox*>("ctrl_set_parameter");
    auto* value = panel.findChild<QLineEdit*>("ctrl_set_value");
    auto* head = panel.findChild<QComboBox*>("ctrl_set_head");
    // FRMPRTSN is 0 and FRMSBDSN is 1002, so only the SBD head samples.
    driver.local = {
        {"FRMPRTSN", Value(0)}, {"FRMSBDSN", Value(1002)}, {"SENSTYPE", Value("CorvexRadiometer")}};
    parameter->setCurrentText("FRMSBDSN");
    // "*" refreshes every parameter from the mirror.
    emit signal.cfg_update("*");
    QApplication::processEvents();
    EXPECT_EQ(value->text(), "1002");
    EXPECT_EQ(head->currentText(), "SBD");
    // Showing values reads only the mirror and sends nothing.
    EXPECT_TRUE(driver.sent.empty());

    // A key missing from the mirror clears the value field.
    parameter->setCurrentText("MSGLEVEL"); // not returned by the instrument
    EXPECT_EQ(value->text(), "");
    // Swapping which serial is 0 moves the head selection to PRT.
    driver.local["FRMPRTSN"] = Value(1001);
    driver.local["FRMSBDSN"] = Value(0);
    emit signal.cfg_update("FRMSBDSN");
    QApplication::processEvents();
    EXPECT_EQ(head->currentText(), "PRT");
}

TEST_F(CorvexPanelTest, HeadSelectionWarnsOnceWhenNotConnectedAndTellsToPowerCycle) {
    CorvexCalWidget panel(driver);
    std::vector<double> pauses;
    // Records each pause instead of sleeping, so the test runs fast and can check the pauses.
    panel.set_pause([&](double seconds) { pauses.push_back(seconds); });
    auto* head = panel.findChild<QComboBox*>("ctrl_set_head");
    {
        MessageBoxes boxes;
        driver.connected = false;
        emit head->textActivated("PRT");
        QApplication::processEvents();
        // Only one warning and no commands: the panel stops at the first refusal.
        EXPECT_EQ(boxes.texts,
                  QStringList{"Instrument must be connected before sending commands."});
        EXPECT_TRUE(driver.sent.empty());
    }
    MessageBoxes boxes;
    driver.connected = true;
    emit head->textActivated("SBD");
    // Choosing SBD zeroes the PRT serial and sets SBD to its own serial, 1002, from
    // get_head_kvs_sn. Both commands skip the timing check, and each is followed by a 0.1 s pause.
    EXPECT_EQ(driver.sent, (std::vector<std::string>{"set FRMPRTSN 0", "set FRMSBDSN 1002"}));
    EXPECT_EQ(driver.timing, (std::vector<bool>{false, false}));
    EXPECT_EQ(pauses, (std::vector<double>{0.1, 0.1}));
    EXPECT_EQ(boxes.texts,
              QStringList{"Power cycle Corvex to complete change in spectrometer sampling."});
}

TEST_F(CorvexPanelTest, ExplorerListsEveryFolderOfTheFirstLevelThenShowsTheTree) {
    answer_like_the_instrument();
    FileExplorerWidget explorer(driver);
    explorer.setup();
    // "list" at the root, then one listing per first-level folder.
    explorer.refresh();
    // The model is rebuilt only after every folder has been listed, when the root shows all 3
    // entries.
    ASSERT_TRUE(wait_until([&] { return explorer.model()->rowCount() == 3; }));
    EXPECT_EQ(driver.sent,
              (std::vector<std::string>{"list", "list 0:\\\\data", "list 0:\\\\freefall"}));
    EXPECT_EQ(driver.timing, (std::vector<bool>{true, false, false}));
    QRemoteFileSystemModel* model = explorer.model();
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "Date Modified");
    const QModelIndex data = model->index(1, 0);
    EXPECT_EQ(model->data(data).toString(), "data");
    // A folder with children cannot be selected as a whole, while an empty folder can.
    EXPECT_FALSE(model->flags(data) & Qt::ItemIsSelectable);              // a folder with children
    EXPECT_TRUE(model->flags(model->index(2, 0)) & Qt::ItemIsSelectable); // an empty folder
    // 2048 bytes shown as "2.0 KB".
    EXPECT_EQ(model->data(model->index(1, 1, data)).toString(), "2.0 KB");
    // A file's path runs from the drive through each folder, in lowercase.
    EXPECT_EQ(model->file_path(model->index(0, 0, data)),
              (std::vector<std::string>{"0:", "data", "a.txt"}));

    explorer.tree_view()->selectionModel()->select(
        model->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    explorer.tree_view()->selectionModel()->select(
        model->index(1, 0, data), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The button counts the selected rows: CONFIG.BCK and b.txt give 2.
    EXPECT_EQ(explorer.download_button()->text(), "Download [2]");
    explorer.tree_view()->clearSelection();
    // With nothing selected the count goes, leaving the trailing space.
    EXPECT_EQ(explorer.download_button()->text(), "Download ");
}

TEST_F(CorvexPanelTest, DownloadingNothingNeverOpensTheDialog) {
    FileExplorerWidget explorer(driver);
    // The warning box offers Close, so that is the button to press.
    MessageBoxes boxes(QMessageBox::Close);
    explorer.download();
    EXPECT_EQ(boxes.texts,
              QStringList{"Nothing to download, please select files to download first."});
    EXPECT_TRUE(driver.sent.empty());
}

TEST_F(CorvexPanelTest, DownloadDialogExpandsAFolderAndFetchesItsFiles) {
    answer_like_the_instrument();
    FileExplorerWidget explorer(driver);
    // Only the root holds DATA here; the dialog must list the folder itself before it can fetch
    // the files.
    driver.map.add_files("0:", {"Dir\t0\t\tDATA"});
    DialogDownloadFiles dialog(explorer, {{{"0:", "data"}, true, 0}});
    QTimer closer;
    // exec blocks, so a timer presses Close once the dialog reports it has finished and Close is
    // enabled.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (dialog.finished() && dialog.button_box()->button(QDialogButtonBox::Close)->isEnabled())
            dialog.button_box()->button(QDialogButtonBox::Close)->click();
    });
    closer.start(10);
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    // Each step is logged on its own line: the folder expansion, then each file with the byte
    // count from its dump answer.
    EXPECT_EQ(dialog.view()->toPlainText(), "Expanding folder 0:\\\\data ...  Done\n"
                                            "Downloading 0:\\\\data\\\\a.txt ...  10/10 B\n"
                                            "Downloading 0:\\\\data\\\\b.txt ...  2048/2048 B\n"
                                            "All files downloaded.\n");
}

TEST_F(CorvexPanelTest, CancellingADownloadTellsToWaitForThePrompt) {
    FileExplorerWidget explorer(driver); // no answers: the transfer never ends
    // Fills the model straight from a listing with no refresh, so no command is sent before the
    // dump.
    driver.map.add_files("0:", {"File\t512\t\tCONFIG.BCK"});
    emit signal.cmd_list();
    QApplication::processEvents();
    explorer.tree_view()->selectionModel()->select(
        explorer.model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QStringList warnings;
    QObject::connect(&signal, &CorvexSignals::warning,
                     [&](const QString& text) { warnings.push_back(text); });
    // Confirms the question asked before the download starts.
    MessageBoxes boxes(QMessageBox::Yes);
    QTimer canceller;
    // Clicks Cancel as soon as the dialog shows; with no answers the dump is still running.
    QObject::connect(&canceller, &QTimer::timeout, [&] {
        if (auto* dialog = explorer.findChild<DialogDownloadFiles*>();
            dialog && dialog->isVisible())
            dialog->button_box()->button(QDialogButtonBox::Cancel)->click();
    });
    canceller.start(10);
    explorer.download();
    EXPECT_EQ(boxes.texts,
              QStringList{"Are you sure you want to download the 1 file(s) selected?"});
    // Only the dump for the selected file was sent.
    EXPECT_EQ(driver.sent, std::vector<std::string>{"dump * 0:\\\\config.bck"});
    // Cancelling leaves the instrument sending, so the warning asks the user to wait or power
    // cycle.
    EXPECT_EQ(warnings,
              QStringList{"Data download cancelled. Corvex is still transmitting data, wait for "
                          "prompt to appear in \"Serial Monitor\" or power cycle Corvex before "
                          "sending new commands\n"});
}

// The same panel and explorer on the real driver, talking to selkora-sim corvex over a
// pseudo-terminal: the panel's own command sequences pass the driver's checks and the
// instrument's answers reach the widgets.
class CorvexPanelOnSimulator : public CorvexPanelTest {
protected:
    // Starts the simulated instrument, waits for its link, then sets up and opens a real Corvex
    // driver on it. The entry's head serials 1001 and 1002 match the values the test expects.
    void SetUp() override {
        const fs::path port = dir.path() / "port";
        sim = std::make_unique<ChildProcess>(
            "selkora-sim",
            std::vector<std::string>{"corvex", "--pty", port.string(), "--rate", "5"},
            dir.path() / "sim.out");
        ASSERT_TRUE(eventually([&] { return fs::exists(port); }))
            << read_all(dir.path() / "sim.out");
        const Map entry{{"module", "corvex"},    {"manufacturer", "Corvex"},
                        {"model", "CVX"},        {"serial_number", "12"},
                        {"log_path", dir.str()}, {"log_products", false},
                        {"prt_kvs_sn", 1001},    {"sbd_kvs_sn", 1002},
                        {"px_reg_path_prt", ""}, {"px_reg_path_sbd", ""}};
        corvex = std::make_unique<Corvex>("u-corvex", entry, signal);
        corvex->setup(entry);
        corvex->open(Map{{"port", port.string()}, {"baudrate", 115200}, {"timeout", 0.1}});
    }
    // SetUp can fail before the driver exists. Members are destroyed in reverse order: driver,
    // then simulator, then directory.
    void TearDown() override {
        if (corvex)
            corvex->close();
    }

    TempDir dir;
    std::unique_ptr<ChildProcess> sim;
    std::unique_ptr<Corvex> corvex;
};

TEST_F(CorvexPanelOnSimulator, StopsReadsAParameterListsAndDownloadsAFile) {
    CorvexCalWidget panel(*corvex);
    auto* start = panel.findChild<QPushButton*>("ctrl_start");
    // Start becomes enabled only when the driver reports command mode after the instrument's
    // answer to stop.
    panel.findChild<QPushButton*>("ctrl_stop")->click();
    ASSERT_TRUE(wait_until([&] { return start->isEnabled(); }, 10000))
        << read_all(dir.path() / "sim.out");

    // Commands closer than half a second apart are refused by the driver: wait between clicks.
    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    auto* parameter = panel.findChild<QComboBox*>("ctrl_set_parameter");
    // The value comes from the simulator's answer to "get cfg", passed through the driver's
    // mirror.
    parameter->setCurrentText("FRMSBDSN");
    panel.findChild<QPushButton*>("ctrl_get_cfg")->click();
    auto* value = panel.findChild<QLineEdit*>("ctrl_set_value");
    ASSERT_TRUE(wait_until([&] { return value->text() == "1002"; }, 10000));
    EXPECT_EQ(panel.findChild<QComboBox*>("ctrl_set_head")->currentText(), "BOTH");

    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    FileExplorerWidget* explorer = panel.file_explorer();
    // Same listing sequence as with the double, now checked by the driver and answered by the
    // simulator.
    explorer->refresh();
    // The explorer builds a new model once every folder is listed.
    ASSERT_TRUE(wait_until(
        [&] {
            QRemoteFileSystemModel* model = explorer->model();
            // Three root entries, and two files in data.
            return model->rowCount() == 3 && model->rowCount(model->index(1, 0)) == 2;
        },
        10000));
    QRemoteFileSystemModel* model = explorer->model();
    const QModelIndex data = model->index(1, 0);
    ASSERT_EQ(model->data(data).toString(), "data");
    QModelIndex log;
    // The file is found by name, because row order within the folder is not assumed.
    for (int row = 0; row < model->rowCount(data); ++row)
        if (model->data(model->index(row, 0, data)).toString() == "log0010.txt")
            log = model->index(row, 0, data);
    ASSERT_TRUE(log.isValid());

    std::this_thread::sleep_for(std::chrono::milliseconds(520));
    explorer->tree_view()->selectionModel()->select(log, QItemSelectionModel::Select |
                                                             QItemSelectionModel::Rows);
    MessageBoxes boxes(QMessageBox::Yes);
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        auto* dialog = explorer->findChild<DialogDownloadFiles*>();
        if (dialog && dialog->isVisible() && dialog->finished() &&
            dialog->button_box()->button(QDialogButtonBox::Close)->isEnabled())
            dialog->button_box()->button(QDialogButtonBox::Close)->click();
    });
    closer.start(10);
    // The file is saved under the log path, keeping its folder, as data/log0010.txt.
    explorer->download();
    EXPECT_EQ(boxes.texts,
              QStringList{"Are you sure you want to download the 1 file(s) selected?"});
    // The bytes are kept as sent, including the CR LF line ends.
    EXPECT_EQ(read_all(dir.path() / "data" / "log0010.txt"),
              "Corvex log 0010\r\nstart\r\nstop\r\n");
}

} // namespace
} // namespace selkora
