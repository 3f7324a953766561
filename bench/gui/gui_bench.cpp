// The desktop window on the offscreen platform logging `selkora-sim` through a pseudo-terminal:
// the CPU seconds the process (window and reader thread) spends per minute, for the generic
// instrument at 4 Hz, for an ACS meter of 86 wavelengths with its spectrum plot at 4 Hz, and
// for the Corvex radiometer, two heads of 2048 channels at 2 frames/s with its panel. Targets:
// under 3% of a core for the generic instrument, under 6% for the ACS, under 4% for the Corvex.
//
// Usage: bench_gui [SECONDS] [generic|acs|corvex]   (default 60 s, every instrument in turn)
#include "app/main_window.h"
#include "common/cfg.h"
#include "common/diag_log.h"
#include "instruments/connection_supervisor.h"
#include "instruments/driver_table.h"
#include "widgets/form_loader.h"

#include <QApplication>
#include <QProcess>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// The same device file goes into the ACS driver entry and into the simulator's --device argument,
// so both sides use one definition.
const fs::path ACS_DEVICE = fs::path(SELKORA_FIXTURES) / "acs" / "acs86.dev";

// This adds user and system time for the whole process, which covers the window and the reader
// thread together.
double cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Only "corvex" and "acs" get their own entries; any other name falls through to the generic
// five-column instrument.
Map instrument_entry(const std::string& module, const fs::path& logs) {
    if (module == "corvex")
        return {{"module", "corvex"},    {"manufacturer", "Corvex"},  {"model", "CVX"},
                {"serial_number", "12"}, {"log_path", logs.string()}, {"log_raw", true},
                {"log_products", true},  {"prt_kvs_sn", 1001},        {"sbd_kvs_sn", 1002},
                {"px_reg_path_prt", ""}, {"px_reg_path_sbd", ""}};
    if (module == "acs")
        return {{"module", "acs"},
                {"manufacturer", "WetLabs"},
                {"model", "ACS"},
                {"serial_number", "298"},
                {"device_file", ACS_DEVICE.string()},
                {"log_path", logs.string()},
                {"log_raw", true},
                {"log_products", true}};
    return {{"module", "generic"},
            {"manufacturer", "Demo"},
            {"model", "GEN"},
            {"serial_number", "001"},
            {"separator", Bytes{","}},
            {"terminator", Bytes{"\r\n"}},
            {"log_path", logs.string()},
            {"log_raw", true},
            {"log_products", true},
            {"variable_columns", List{0, 1, 2, 3, 4}},
            {"variable_types", List{"int", "float", "float", "float", "int"}},
            {"variable_names", List{"count", "temp", "cond", "pres", "status"}},
            {"variable_units", List{"1", "degC", "S/m", "dbar", "1"}},
            {"variable_precision", List{"%d", "%.3f", "%.4f", "%.2f", "%d"}}};
}

// Runs one instrument for `seconds` and prints its figures; false when it could not run.
bool run(const std::string& module, double seconds, const fs::path& work) {
    const fs::path port = work / (module + "-port");
    const fs::path logs = work / (module + "-logs");
    // The target percentage is only printed next to the result and is never checked.
    const int target = module == "acs" ? 6 : module == "corvex" ? 4 : 3;
    QStringList sim_arguments{QString::fromStdString(module), "--pty",
                              QString::fromStdString(port.string()), "--rate",
                              module == "corvex" ? "2" : "4"};
    if (module == "acs")
        sim_arguments << "--device" << QString::fromStdString(ACS_DEVICE.string());
    QProcess sim;
    sim.start(QString(SELKORA_BIN_DIR) + "/selkora-sim", sim_arguments);
    // This waits at most 100 x 100 ms = 10 s for the port to appear, and carries on without an
    // error if it never does.
    for (int i = 0; i < 100 && !fs::exists(port); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));

    // A fixed identifier is passed to the instrument factory as its id.
    const std::string uuid = "6b1c2f9e-9b0a-11ef-8a4b-0242ac120002";
    Cfg cfg(work / "selkora_cfg.json");
    const Map entry = instrument_entry(module, logs);
    const auto signal_set = make_signals(module);
    const auto instrument = make_instrument(uuid, entry, *signal_set);
    bool ran = false;
    {
        MainWindow window(cfg);
        window.init_instrument(*instrument);
        window.resize(1280, 800);
        window.show();
        try {
            window.supervisor().open({{"port", port.string()}});
            window.supervisor().log_start();
            // The baseline is taken after the window is shown and opening and log start are done,
            // so their cost is left out of the measured CPU time.
            const double cpu_before = cpu_seconds();
            // exec runs the event loop until the single-shot timer calls quit; 60 s becomes 60000
            // ms.
            QTimer::singleShot(static_cast<int>(seconds * 1000), qApp, &QApplication::quit);
            QApplication::exec();
            // As an example, 1.8 CPU s in a 60 s run prints 1.8 CPU s per minute and 3.00% of a
            // core.
            const double cpu = cpu_seconds() - cpu_before;
            std::printf("%-8s %.0f s: %.2f CPU s, %.2f CPU s per minute = %.2f%% of a core "
                        "(target < %d%%)\n",
                        module.c_str(), seconds, cpu, cpu / seconds * 60, 100 * cpu / seconds,
                        target);
            ran = true;
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", module.c_str(), error.what());
        }
        window.supervisor().close();
    }
    sim.terminate();
    // Waits up to 5 s for the simulator to exit.
    sim.waitForFinished(5000);
    return ran;
}

} // namespace

int main(int argc, char** argv) {
    // With no arguments, each instrument runs for 60 s.
    const double seconds = argc > 1 ? std::stod(argv[1]) : 60;
    const std::string only = argc > 2 ? argv[2] : "";
    // The offscreen platform is used only when QT_QPA_PLATFORM is unset or empty, so a value set
    // by the caller wins.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // QApplication applies the environment's locale; resetting LC_NUMERIC to "C" keeps '.' as the
    // decimal point in the printed figures and in number parsing.
    std::setlocale(LC_NUMERIC, "C");
    set_forms_directory(SELKORA_RESOURCES);
    register_signal_types();
    diag::set_console_enabled(false); // the figures only
    const fs::path work =
        fs::temp_directory_path() / ("selkora-gui-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    bool ok = true;
    // Putting run first in the && means every selected module still runs after an earlier one
    // fails.
    for (const std::string module : {"generic", "acs", "corvex"})
        if (only.empty() || only == module)
            ok = run(module, seconds, work) && ok;
    fs::remove_all(work);
    // The exit code is 1 if any selected module failed; a name that matches no module runs nothing
    // and exits 0.
    return ok ? 0 : 1;
}
