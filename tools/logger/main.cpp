// selkora-logger: logs one configured instrument without a window, until SIGINT or SIGTERM.
#include "common/cfg.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/program_directory.h"
#include "instruments/connection_supervisor.h"
#include "instruments/driver_table.h"
#include "instruments/log_destination.h"
#include "instruments/products_forwarder.h"
#include "logger_options.h"
#include "status_line.h"
#include "tools/connection/connection.h"

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iostream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Status 1 covers an instrument that cannot be resolved and any exception that escapes run; 255 is
// only for a configuration with no instruments.
constexpr int EXIT_CONFIG_ERROR = 1;
constexpr int EXIT_NO_INSTRUMENTS = 255;

// Monotonic seconds as a double, so the status timing and the supervisor's reconnection timing do
// not jump when the wall clock is set.
double steady_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

sigset_t stop_signals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Waits up to `seconds` for SIGINT or SIGTERM; true when one came.
bool wait_for_stop(const sigset_t& set, double seconds) {
    // Splits the wait into whole seconds and nanoseconds; 0.25 becomes {0, 250000000}.
    timespec wait{static_cast<time_t>(seconds),
                  static_cast<long>((seconds - static_cast<long>(seconds)) * 1e9)};
    // sigtimedwait returns the signal number on delivery and -1 on timeout or interruption, so
    // only a real stop signal gives true; run blocks these signals first, so they stay pending
    // until collected here.
    return sigtimedwait(&set, nullptr, &wait) > 0;
}

// Sends the instrument's logs to the chosen folder and prefix, after checking both.
void direct_logs(Instrument& instrument, const logger::LoggerOptions& options) {
    // A folder or prefix given on the command line wins over the entry's log_path and over having
    // no prefix.
    const std::string folder = options.log_dir.value_or(instrument.log_path());
    const std::string cover = options.prefix.value_or("");
    // Both checks come before log_update_cfg, so the instrument is only pointed at a prefix and
    // folder that have been through them.
    validate_log_prefix(cover);
    prepare_log_folder(folder);
    instrument.log_update_cfg(
        Map{{"path", folder},
            {"filename_prefix", log_filename_prefix(cover, instrument.bare_log_prefix())}});
}

int run(const logger::LoggerOptions& options) {
    const fs::path program_dir = program_directory();
    // Console diagnostics are switched off because stdout carries the status line; diagnostics go
    // to the log file instead.
    diag::set_console_enabled(false);
    diag::open_log_file(logs_directory());
    const auto log = diag::get("selkora-logger");

    Cfg cfg(configuration_file(options.config));
    try {
        // Only the missing-instruments error gets its own exit status; any other exception from
        // reading goes on to main's handler.
        cfg.read();
    } catch (const MissingInstrumentsError& e) {
        std::cerr << e.what() << "\n";
        return EXIT_NO_INSTRUMENTS;
    }
    // An empty result means neither a UUID nor a position matched.
    const std::string uuid = cfg.resolve(options.instrument);
    if (uuid.empty()) {
        std::cerr << "No configured instrument " << options.instrument << " in "
                  << cfg.file().string() << "\n";
        return EXIT_CONFIG_ERROR;
    }
    // A copy of the entry, so the --forward override changes only what this run uses and not cfg.
    Map entry = cfg.instruments.at(uuid).as_map();
    if (options.forward)
        entry["udp_forward"] = *options.forward;
    const std::string module = entry.contains("module") ? entry.at("module").to_text() : "";

    // Only the main thread takes the stop signals; every thread started later inherits the mask.
    const sigset_t stops = stop_signals();
    // Blocked signals stay pending until sigtimedwait in the loop below collects them, instead of
    // ending the process.
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);

    register_signal_types();
    const auto signal_set = make_signals(module);
    const auto instrument = make_instrument(uuid, entry, *signal_set);
    // isatty chooses between redrawing in place on a terminal and one status line a minute for a
    // journal or file.
    logger::StatusLine status(*signal_set, *instrument, isatty(STDOUT_FILENO) != 0,
                              steady_seconds());
    direct_logs(*instrument, options);

    // The stored interface settings for this UUID, the command-line connection settings and serial
    // defaults taken from the instrument, merged into the parameters the connection opens with.
    const Map parameters =
        tools::open_parameters(entry, cfg.interfaces.find(uuid), options.connection.settings(),
                               tools::serial_defaults(*instrument));
    // A headless logger always reconnects: nobody is there to press Open again.
    ConnectionSupervisor supervisor(*instrument);
    // The connection is opened before logging starts.
    supervisor.open(parameters);
    supervisor.log_start();
    log->info("Logging {} on {}", instrument->name(), instrument->interface_name());
    status.note("Logging " + instrument->name() + " on " + instrument->interface_name());

    // Each pass waits at most REFRESH_SECONDS (0.25 s), so the status is refreshed and the
    // supervisor is polled about four times a second until a stop signal arrives.
    while (!wait_for_stop(stops, logger::StatusLine::REFRESH_SECONDS)) {
        status.refresh(steady_seconds());
        // Each tick returns one event; lost and reconnected are shown as note lines above the
        // status.
        switch (supervisor.tick(steady_seconds())) {
        case ConnectionSupervisor::Event::lost:
            status.note("Connection lost: reconnecting");
            break;
        case ConnectionSupervisor::Event::reconnected:
            status.note("Reconnected " + instrument->interface_name());
            break;
        case ConnectionSupervisor::Event::none:
            break;
        }
    }
    // Closing comes before finish, so the final status line shows the counts as they stand after
    // the connection is closed.
    supervisor.close();
    status.finish();
    log->info("Stopped");
    diag::flush();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    logger::LoggerOptions options;
    cli::CommandLine line("selkora-logger", logger::SUMMARY, logger::EXAMPLE);
    logger::declare_logger_options(line, options);
    // A returned status (help shown, or a bad command line) ends the program; an empty one means
    // go on.
    if (const auto status = line.parse(argc, argv))
        return *status;
    if (options.forward) {
        try {
            // Checking the address here turns a malformed --forward into a usage error before any
            // configuration is read.
            ProductsForwarder::parse_address(*options.forward);
        } catch (const ValueError& e) {
            return line.usage_error(std::string("--forward: ") + e.what());
        }
    }
    // Any exception from run, such as a configuration, log-folder or connection failure, is
    // written to stderr and to the diagnostic log, and the program exits with status 1.
    try {
        return run(options);
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        diag::get("selkora-logger")->error("{}", e.what());
        diag::flush();
        return EXIT_CONFIG_ERROR;
    }
}
