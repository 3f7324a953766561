// The desktop program end to end: the real `selkora` started as a child process, and the real
// application object connected through the serial dialog to a pseudo-terminal fed by
// `selkora-sim`, logging into files.
#include "gui_test_support.h"

#include "app/app.h"
#include "app/main_window.h"
#include "instruments/corvex.h"
#include "widgets/message_box_alarm.h"
#include "widgets/time_series_plot.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QProcess>
#include <QPushButton>

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

namespace selkora {
namespace {

using namespace selkora::testing;
namespace fs = std::filesystem;

const std::string UUID = "6b1c2f9e-9b0a-11ef-8a4b-0242ac120002";

// How many threads of this process bear the name `name`.
int threads_named(const std::string& name) {
    int count = 0;
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::string comm;
        std::getline(std::ifstream(task.path() / "comm"), comm);
        count += comm == name;
    }
    return count;
}

std::string read_text(const fs::path& file) {
    std::stringstream text;
    text << std::ifstream(file).rdbuf();
    return text.str();
}

// A copy of the program in its own folder, beside the source tree's resources, so that it
// reads the configuration file the test writes.
class InstalledProgram {
public:
    explicit InstalledProgram(const fs::path& folder) : folder_(folder) {
        fs::copy_file(fs::path(SELKORA_BIN_DIR) / "selkora", folder / "selkora");
        fs::create_directory_symlink(resources_folder(), folder / "resources");
    }
    // Starts the program offscreen with these arguments.
    void start(QProcess& process, const QStringList& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(QString::fromStdString(folder_.string()));
        process.start(QString::fromStdString((folder_ / "selkora").string()), arguments);
        ASSERT_TRUE(process.waitForStarted(10000));
    }
    // The diagnostic log of the run, empty until it exists.
    std::string diagnostic_log() const {
        if (!fs::exists(folder_ / "logs"))
            return {};
        for (const auto& file : fs::directory_iterator(folder_ / "logs"))
            return read_text(file.path());
        return {};
    }

private:
    fs::path folder_;
};

// Polls without an event loop: the child-process tests need no application object.
bool poll_until(const std::function<bool()>& done, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return done();
}

class DesktopProgramTest : public ::testing::Test {
protected:
    TempFolder folder;
};

TEST_F(DesktopProgramTest, StartsWithAUuidAndEndsCleanlyOnSigterm) {
    InstalledProgram program(folder.path());
    write_configuration(folder.path() / "selkora_cfg.json",
                        Map{{UUID, generic_entry((folder.path() / "data").string())}});
    QProcess process;
    program.start(process, {QString::fromStdString(UUID)});
    ASSERT_TRUE(poll_until(
        [&] { return program.diagnostic_log().find("Loading instrument") != std::string::npos; },
        30));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_NE(program.diagnostic_log().find("[GUI]  Loading instrument [" + UUID + "] GEN 042"),
              std::string::npos);
}

// A start that cannot go on explains itself in a box, which waits for the user: the test reads
// the diagnostic log, then ends the program.
TEST_F(DesktopProgramTest, AFileWithoutInstrumentsIsExplainedAndLogged) {
    InstalledProgram program(folder.path());
    std::ofstream(folder.path() / "selkora_cfg.json") << R"({"interfaces": {}})";
    QProcess process;
    program.start(process, {"0"});
    EXPECT_TRUE(poll_until(
        [&] {
            return program.diagnostic_log().find(
                       "Unable to load instruments from configuration file.") != std::string::npos;
        },
        30));
    process.kill();
    ASSERT_TRUE(process.waitForFinished(20000));
}

TEST_F(DesktopProgramTest, AMissingConfigurationFileIsCreatedEmpty) {
    InstalledProgram program(folder.path());
    QProcess process;
    program.start(process, {"0"});
    const fs::path file = folder.path() / "selkora_cfg.json";
    EXPECT_TRUE(poll_until(
        [&] {
            return fs::exists(file) && read_text(file).find("\"instruments\"") != std::string::npos;
        },
        30));
    EXPECT_TRUE(process.state() == QProcess::Running) << "the start-up dialog waits for the user";
    process.kill();
    ASSERT_TRUE(process.waitForFinished(20000));
}

// The program object on a configuration of the generic instrument whose stored connection is
// an older bare port name, and the simulator on a pseudo-terminal.
class SimulatedInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override {
        prepare_offscreen();
        Map entry = generic_entry(data.string());
        entry["variable_columns"] = List{1, 2, 3}; // the lines: count,temp,cond,pres,status
        write_configuration(cfg.file(), Map{{UUID, entry}}, Map{{UUID, "COM4"}});
        cfg.read();
        app = std::make_unique<App>(argc, argv, cfg);
        simulator.start(
            QString(SELKORA_BIN_DIR) + "/selkora-sim",
            {"generic", "--pty", QString::fromStdString(port.string()), "--rate", "20"});
        ASSERT_TRUE(simulator.waitForStarted(10000));
        ASSERT_TRUE(wait_until([&] { return fs::exists(port); }, 20));
    }
    void TearDown() override {
        simulator.terminate();
        simulator.waitForFinished(10000);
    }

    TempFolder folder;
    fs::path data = folder.path() / "data";
    fs::path port = folder.path() / "sim-port";
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    int argc = 1;
    char name[8] = "selkora";
    char* argv[2] = {name, nullptr};
    std::unique_ptr<App> app;
    QProcess simulator;
};

// Fills the serial dialog with the simulator's port and opens it.
void open_serial_port(const fs::path& port) {
    answer_next_modal(
        [port](QWidget* dialog) {
            dialog->findChild<QComboBox*>("cb_port")->setEditText(
                QString::fromStdString(port.string()));
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogSerialConnection");
}

void save_logger_options_with_diw() {
    answer_next_modal(
        [](QWidget* dialog) {
            dialog->findChild<QCheckBox*>("cb_prefix_diw")->setChecked(true);
            static_cast<QDialog*>(dialog)->accept();
        },
        "selkora::DialogLoggerOptions");
}

// The first column of every record of each raw file, in name order.
std::vector<std::vector<long>> raw_counts(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& file : fs::directory_iterator(folder))
        if (file.path().extension() == ".raw")
            files.push_back(file.path());
    std::sort(files.begin(), files.end());
    std::vector<std::vector<long>> counts;
    for (const auto& file : files) {
        std::istringstream lines(read_text(file));
        std::string line;
        counts.emplace_back();
        for (int header = 0; header < 2; ++header)
            std::getline(lines, line);
        // the first record may be the tail of a packet: its "count" is then no use
        while (std::getline(lines, line))
            counts.back().push_back(std::strtol(line.c_str() + 24, nullptr, 10));
    }
    return counts;
}

TEST_F(SimulatedInstrumentTest, ReconnectsWhenThePseudoTerminalComesBackAndLogsIntoNewFiles) {
    ASSERT_EQ(app->start(QString::fromStdString(UUID)), std::nullopt);
    MainWindow& window = app->main_window();
    window.show();
    Instrument& instrument = *window.instrument();
    open_serial_port(port);
    window.act_instrument_interface();
    save_logger_options_with_diw();
    window.act_instrument_log();
    const auto status = [&] { return window.findChild<QLabel*>("label_status")->text(); };
    int most_readers = 0;
    const auto watching = [&](std::function<bool()> condition) {
        return [&most_readers, condition] {
            most_readers = std::max(most_readers, threads_named("GEN 042"));
            return condition();
        };
    };
    ASSERT_TRUE(wait_until(watching([&] { return window.packets_logged() >= 5; }), 30));

    // The pseudo-terminal goes away: alarm, files closed, attempts.
    simulator.terminate();
    ASSERT_TRUE(simulator.waitForFinished(10000));
    ASSERT_TRUE(wait_until(watching([&] {
                               return window.alarm_box()->active() &&
                                      status() == QString::fromUtf8("Reconnecting…");
                           }),
                           10));
    EXPECT_EQ(window.findChild<QPushButton*>("button_serial")->text(), "Close");
    EXPECT_FALSE(instrument.log_active());

    // It comes back: logging resumes into new files and the alarm hides once data flow.
    simulator.start(
        QString(SELKORA_BIN_DIR) + "/selkora-sim",
        {"generic", "--pty", QString::fromStdString(port.string()), "--rate", "20", "--seed", "2"});
    ASSERT_TRUE(wait_until(watching([&] {
                               return instrument.log_active() && !window.alarm_box()->active() &&
                                      window.packets_logged() >= 5;
                           }),
                           30));
    EXPECT_EQ(status(), "Logging (raw & prod)");
    window.act_instrument_interface(); // the operator's Close
    EXPECT_FALSE(instrument.alive());
    EXPECT_EQ(status(), "Disconnected");
    EXPECT_EQ(most_readers, 1);

    // every packet of each stream from the first whole one on, in order
    const auto counts = raw_counts(data);
    ASSERT_EQ(counts.size(), 2u);
    for (const auto& file : counts) {
        ASSERT_GE(file.size(), 5u);
        for (std::size_t i = 2; i < file.size(); ++i)
            EXPECT_EQ(file[i], file[i - 1] + 1);
    }
}

TEST_F(SimulatedInstrumentTest, ConnectsThroughTheSerialDialogAndLogsBothFiles) {
    ASSERT_EQ(app->start(QString::fromStdString(UUID)), std::nullopt);
    MainWindow& window = app->main_window();
    window.show();
    Instrument& instrument = *window.instrument();

    open_serial_port(port);
    window.act_instrument_interface();
    ASSERT_TRUE(instrument.alive());
    EXPECT_EQ(window.findChild<QLabel*>("label_status")->text(), "Connected");
    EXPECT_EQ(window.windowTitle().toStdString(), "Selkora: GEN 042 [com:" + port.string() + "]");
    cfg.read();
    const Value& stored = cfg.interfaces.at(UUID);
    ASSERT_TRUE(stored.is_map()); // the older bare port name became the settings object
    EXPECT_EQ(stored.as_map().at("port"), Value(port.string()));
    EXPECT_EQ(stored.as_map().at("baudrate"), Value(19200));

    save_logger_options_with_diw();
    window.act_instrument_log();
    ASSERT_TRUE(instrument.log_active());
    EXPECT_EQ(window.findChild<QLabel*>("label_status")->text(), "Logging (raw & prod)");
    ASSERT_TRUE(wait_until([&] { return window.packets_logged() >= 10; }, 30));
    EXPECT_GE(window.time_series_plot()->redraw_count(), 1);

    if (const QByteArray shot = qgetenv("SELKORA_SCREENSHOT"); !shot.isEmpty()) {
        wait_until([] { return false; }, 6); // let the plot fill before the picture
        window.grab().save(QString::fromLocal8Bit(shot));
    }

    // Confirming the exit while logging stops logging, closes both files and the port.
    click_in_next_message_box("Yes");
    EXPECT_TRUE(window.close());
    EXPECT_FALSE(instrument.log_active());
    EXPECT_FALSE(instrument.alive());
    std::vector<fs::path> files;
    for (const auto& file : fs::directory_iterator(data))
        files.push_back(file.path());
    ASSERT_EQ(files.size(), 2u);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files[0].extension(), ".csv");
    EXPECT_EQ(files[1].extension(), ".raw");
    for (const auto& file : files) {
        EXPECT_EQ(file.filename().string().rfind("DIW_GEN042_", 0), 0u) << file;
        const std::string text = read_text(file);
        EXPECT_GE(std::count(text.begin(), text.end(), '\n'), 10) << file;
    }
}

TEST(CorvexWindowTest, ALinkThatDiesWhileLoggingRaisesTheAlarm) {
    ensure_qt_application();
    TempFolder folder;
    const fs::path port = folder.path() / "sim-port";
    QProcess simulator;
    simulator.start(QString(SELKORA_BIN_DIR) + "/selkora-sim",
                    {"corvex", "--pty", QString::fromStdString(port.string()), "--rate", "5"});
    ASSERT_TRUE(simulator.waitForStarted(10000));
    ASSERT_TRUE(wait_until([&] { return fs::exists(port); }, 20));
    const Map entry{{"module", "corvex"},
                    {"manufacturer", "Corvex"},
                    {"model", "CVX"},
                    {"serial_number", "12"},
                    {"log_path", (folder.path() / "data").string()},
                    {"log_products", true},
                    {"prt_kvs_sn", 1001},
                    {"sbd_kvs_sn", 1002},
                    {"px_reg_path_prt", ""},
                    {"px_reg_path_sbd", ""}};
    CorvexSignals signal;
    Corvex driver("u-corvex", entry, signal);
    driver.setup(entry);
    Cfg cfg{folder.path() / "selkora_cfg.json"};
    auto window = std::make_unique<MainWindow>(cfg);
    window->init_instrument(driver);
    driver.open(Map{{"port", port.string()}, {"baudrate", 115200}, {"timeout", 0.1}});
    driver.log_start();
    ASSERT_TRUE(wait_until([&] { return window->packets_logged() >= 2; }, 30));

    simulator.kill();
    ASSERT_TRUE(simulator.waitForFinished(10000));
    EXPECT_TRUE(wait_until([&] { return window->alarm_box()->active(); }, 10));
    window.reset();
    driver.close();
}

} // namespace
} // namespace selkora
