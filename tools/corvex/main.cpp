// selkora-corvex: the Corvex console without a screen. Connects to a configured Corvex, runs the
// steps in order through the driver exactly as the control panel, the file explorer and the
// download dialog do, prints what each gave, and closes.
#include "common/cfg.h"
#include "common/command_line.h"
#include "common/diag_log.h"
#include "common/number_text.h"
#include "common/program_directory.h"
#include "console_events.h"
#include "instruments/corvex.h"
#include "instruments/corvex/download_batch.h"
#include "instruments/corvex/head_selection.h"
#include "instruments/driver_table.h"
#include "tools/connection/connection.h"
#include "tools/connection/connection_options.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <thread>

using namespace selkora;
using namespace selkora::corvex_console;
namespace fs = std::filesystem;

namespace {

// The exit status for a failed setup or step; run returns 0 when every step succeeded.
constexpr int EXIT_FAILED = 1;

// kind is the option name as declared, for example "--heads", and argument is its value, empty for
// flags. Console::run dispatches on kind.
struct Step {
    std::string kind, argument;
};

struct Options {
    std::string config, instrument;
    tools::ConnectionOptions connection;
    std::optional<std::string> log_dir;
    // The seconds that each wait for an event may last. main rejects zero or negative values.
    double reply_timeout = 15;
    std::vector<Step> steps;
};

const char* const SUMMARY =
    "The Corvex console without a screen: connects to a configured Corvex, runs the steps in\n"
    "the order given through the driver, as the control panel, the file explorer and the\n"
    "download dialog do, prints what each gave, and closes. Exit status 1 when a step failed";

// The steps, each kept in command-line order as it is parsed.
void declare_steps(CLI::App& app, std::vector<Step>& steps) {
    // Each step option appends to steps in its callback instead of storing a value.
    // trigger_on_parse runs the callback as each occurrence is parsed, so "--list --download X
    // --list" gives three steps in that order, and TakeAll lets an option repeat.
    const auto step_with_value = [&](const char* name, const char* value, const char* what) {
        return app
            .add_option_function<std::string>(
                name,
                [&steps, name](const std::string& text) {
                    // name can be captured as a pointer because it points to a string literal,
                    // which stays valid after declare_steps returns.
                    steps.push_back({name, text});
                },
                what)
            ->type_name(value)
            ->trigger_on_parse()
            ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
            ->group("Steps");
    };
    const auto step = [&](const char* name, const char* what) {
        app.add_flag_function(
               name,
               [&steps, name](std::int64_t) {
                   // The flag's count is ignored: each occurrence adds one step.
                   steps.push_back({name, {}});
               },
               what)
            ->trigger_on_parse()
            ->group("Steps");
    };
    step_with_value("--send", "TEXT", "step: send a console command and print its reply");
    step("--get-cfg", "step: read the instrument's settings and print them");
    step_with_value("--heads", "HEADS", "step: select the heads, BOTH, PRT or SBD")
        ->check(CLI::IsMember({"BOTH", "PRT", "SBD"}));
    step("--list", "step: list the instrument's file system");
    step_with_value("--download", "PATH", "step: download a file or a folder of the instrument");
}

void declare(cli::CommandLine& line, Options& options) {
    CLI::App& app = line.app();
    cli::argument(app, "INSTRUMENT", options.instrument,
                  "a configured Corvex: its UUID or its position (0 is the first)")
        ->required();
    cli::option(app, "--config", options.config, "FILE",
                "configuration file (default: selkora_cfg.json beside the program)");
    tools::declare_connection_options(app, options.connection, true);
    cli::option(app, "--log-dir", options.log_dir, "DIR",
                "log folder (default: the entry's log_path)");
    cli::option(app, "--reply-timeout", options.reply_timeout, "S",
                "seconds to wait for each reply");
    declare_steps(app, options.steps);
}

// Writes through stdio and flushes every time, so a step's output appears while later steps are
// still waiting on the instrument.
void print(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    std::fflush(stdout);
}

// Runs steps against the driver; each returns true when it succeeded.
class Console {
public:
    Console(Corvex& driver, Events& events, double reply_timeout)
        : driver_(driver), events_(events), timeout_(reply_timeout) {}

    bool run(const Step& step) {
        if (step.kind == "--send")
            return send_step(step.argument);
        if (step.kind == "--get-cfg")
            return get_cfg();
        if (step.kind == "--heads")
            return heads(step.argument);
        if (step.kind == "--list")
            return list();
        // Any kind not matched above is --download, the only step option left.
        return download(step.argument);
    }

private:
    // Checked commands wait out the driver's 0.5 s between commands.
    void wait_interval() {
        // Waits until 520 ms after the last send, 20 ms beyond the driver's 0.5 s. Before the
        // first send, last_sent_ is the clock's epoch, so this does not wait.
        const auto ready = last_sent_ + std::chrono::milliseconds(520);
        std::this_thread::sleep_until(ready);
    }

    bool send(const std::string& command, bool check_timing, std::string& reason) {
        const bool sent = driver_.send_cmd(command, check_timing);
        last_sent_ = std::chrono::steady_clock::now();
        if (!sent) {
            // On a refused send, a warning the driver has already queued becomes the reason; the
            // zero timeout means no waiting. Without such a warning the reason is "refused".
            const auto warning = events_.next(0);
            reason = warning ? warning->text : "refused";
        }
        return sent;
    }

    // Waits for the judged reply of `command`; false (with the reason) on an error status or
    // when nothing came for the reply time-out.
    bool await_status(const std::string& command, std::string& reason) {
        // Events of other kinds, or statuses of other commands, are consumed and dropped while
        // waiting, and a warning on the way is kept as the reason. Each next call starts its own
        // timeout, so the whole wait can exceed timeout_ while unrelated events keep coming.
        while (const auto event = events_.next(timeout_)) {
            if (event->kind == Event::Kind::warning)
                reason = event->text;
            if (event->kind != Event::Kind::status || event->text != command)
                continue;
            // A warning seen earlier takes precedence over the generic "error status".
            if (!event->ok && reason.empty())
                reason = "error status";
            return event->ok;
        }
        reason = "no reply";
        return false;
    }

    bool await_dump(std::string& reason) {
        // Ends on the first dump event, whatever command it belongs to. Its ok came from a
        // non-negative byte count.
        while (const auto event = events_.next(timeout_)) {
            if (event->kind == Event::Kind::warning)
                reason = event->text;
            if (event->kind == Event::Kind::dump)
                return event->ok;
        }
        reason = "no reply";
        return false;
    }

    bool send_step(const std::string& command) {
        wait_interval();
        std::string reason;
        bool ok = send(command, true, reason);
        if (ok)
            ok = starts_with_icase(command, "dump") ? await_dump(reason)
                                                    : await_status(command, reason);
        // One line per step: the command, a tab, then "ok" or "failed" with the reason, for
        // example "get cfg\tfailed no reply".
        print(command + "\t" + (ok ? "ok" : "failed " + reason) + "\n");
        return ok;
    }

    bool get_cfg() {
        wait_interval();
        std::string reason;
        if (!send("get cfg", true, reason) || !await_status("get cfg", reason)) {
            print("get cfg\tfailed " + reason + "\n");
            return false;
        }
        // Printed only after the status has arrived, from the driver's local copy, one key=value
        // line per key.
        for (const std::string& key : driver_.local_cfg_keys())
            print(key + "=" + driver_.get_local_cfg(key)->to_text() + "\n");
        return true;
    }

    bool heads(const std::string& head) {
        wait_interval();
        std::string reason;
        // commands gives the two commands whose statuses are awaited afterwards, first and then
        // second. run sends through the first lambda, unchecked, and sleeps through the second
        // lambda.
        const auto commands = HeadSelection::commands(head, driver_.get_head_kvs_sn("PRT"),
                                                      driver_.get_head_kvs_sn("SBD"));
        const bool sent = HeadSelection::run(
            head, driver_.get_head_kvs_sn("PRT"), driver_.get_head_kvs_sn("SBD"),
            [&](const std::string& command) { return send(command, false, reason); },
            [](double seconds) {
                std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
            });
        // reason is shared with the send lambda, so a refusal inside run reaches the printed
        // message.
        if (!sent || !await_status(commands.first, reason) ||
            !await_status(commands.second, reason)) {
            print("heads " + head + "\tfailed " + reason + "\n");
            return false;
        }
        print(std::string(HeadSelection::CLOSING_MESSAGE) + "\n");
        return true;
    }

    // The explorer's refresh: the root, then each folder of the first level not yet listed.
    bool list() {
        wait_interval();
        // The local tree is emptied first, so explore starts again and every folder is listed
        // afresh.
        driver_.local_file_system().reset();
        std::string reason;
        std::string command = "list";
        if (!send(command, true, reason)) {
            print("list\tfailed " + reason + "\n");
            return false;
        }
        // Each pass waits for one listing. explore then names the next unlisted folder, and the
        // loop ends when it names none.
        while (true) {
            if (!await_listing(command, reason)) {
                print(command + "\tfailed " + reason + "\n");
                return false;
            }
            const auto unlisted = driver_.local_file_system().explore();
            if (!unlisted)
                break;
            command = "list " + *unlisted;
            // Follow-up listings are sent unchecked, with no wait_interval between them.
            if (!send(command, false, reason)) {
                print(command + "\tfailed " + reason + "\n");
                return false;
            }
        }
        print_tree(*driver_.local_file_system().snapshot());
        return true;
    }

    bool await_listing(const std::string& command, std::string& reason) {
        while (const auto event = events_.next(timeout_)) {
            if (event->kind == Event::Kind::warning)
                reason = event->text;
            if (event->kind == Event::Kind::list)
                return true;
            // An error status ends the wait only when it names this very command; other statuses
            // are skipped.
            if (event->kind == Event::Kind::status && !event->ok && event->text == command) {
                if (reason.empty())
                    reason = "error status";
                return false;
            }
        }
        reason = "no reply";
        return false;
    }

    // Depth first: each item's line comes before its children's. The columns are the joined path,
    // data(1), data(2) and date, separated by tabs.
    static void print_tree(const QFileItem& folder) {
        for (const QFileItem* item : folder.files()) {
            print(MapFileSystem::join(item->path()) + "\t" + item->data(1) + "\t" + item->data(2) +
                  "\t" + item->date + "\n");
            print_tree(*item);
        }
    }

    bool download(const std::string& path) {
        std::vector<RemoteFile> items;
        // A one-name path lists everything under that name, since its parent is the whole path. A
        // longer path keeps only the item of its parent folder whose path equals the split names.
        const std::vector<std::string> names = MapFileSystem::split(path);
        try {
            const std::string parent =
                MapFileSystem::join({names.begin(), names.end() - (names.size() > 1 ? 1 : 0)});
            for (const RemoteFile& item : driver_.local_file_system().list(parent))
                if (names.size() == 1 || item.path == names)
                    items.push_back(item);
        } catch (const std::exception&) {
        }
        if (items.empty()) {
            print("download " + path + "\tfailed not listed (run --list first)\n");
            return false;
        }
        wait_interval();
        // DownloadBatch drives the transfer: it sends through the lambda, unchecked and with the
        // reason dropped, and prints through print. The loop below hands it each event until it
        // reports finished.
        DownloadBatch batch(
            driver_.local_file_system(), items,
            [this](const std::string& command) {
                std::string reason;
                return send(command, false, reason);
            },
            print);
        batch.next();
        while (!batch.finished()) {
            // A single wait longer than timeout_ fails the step, even in the middle of a file.
            const auto event = events_.next(timeout_);
            if (!event) {
                print(" no reply\n");
                return false;
            }
            if (event->kind == Event::Kind::dump && batch.waiting_for_dump())
                batch.next(event->ok ? static_cast<int>(event->number) : DownloadBatch::FAILED);
            else if (event->kind == Event::Kind::list)
                batch.expand_folder();
            else if (event->kind == Event::Kind::status)
                batch.command_status(event->text, event->ok);
            else if (event->kind == Event::Kind::progress && batch.waiting_for_dump())
                print(std::to_string(event->number) + " B ... "); // at most once a second
            else if (event->kind == Event::Kind::warning)
                std::cerr << event->text << "\n";
        }
        // The step succeeds only when no item of the batch failed.
        return batch.failures() == 0;
    }

    Corvex& driver_;
    Events& events_;
    double timeout_;
    std::chrono::steady_clock::time_point last_sent_{};
};

int run(const Options& options) {
    diag::set_console_enabled(false);
    diag::open_log_file(logs_directory());
    Cfg cfg(configuration_file(options.config));
    cfg.read();
    // resolve accepts a UUID or a position; an empty result means no such entry.
    const std::string uuid = cfg.resolve(options.instrument);
    if (uuid.empty()) {
        std::cerr << "No configured instrument " << options.instrument << "\n";
        return EXIT_FAILED;
    }
    // A copy, so the --log-dir override changes only this run's entry, not the configuration read.
    Map entry = cfg.instruments.at(uuid).as_map();
    if (!entry.contains("module") || entry.at("module") != Value("corvex")) {
        std::cerr << "Instrument " << options.instrument << " is not a Corvex\n";
        return EXIT_FAILED;
    }
    if (options.log_dir)
        entry["log_path"] = *options.log_dir;

    register_signal_types();
    // Declared before the instrument, so the signal set is destroyed after the driver that uses
    // it.
    const auto signal_set = make_signals("corvex");
    const auto instrument = make_instrument(uuid, entry, *signal_set);
    // A dynamic_cast to a reference throws std::bad_cast when the driver is not a Corvex, and
    // main's std::exception handler reports it.
    auto& driver = dynamic_cast<Corvex&>(*instrument);
    // Connected before open, so no event the reader raises after opening is missed.
    Events events(driver.corvex_signal());
    driver.open(
        tools::open_parameters(entry, cfg.interfaces.find(uuid), options.connection.settings()));
    // Let the reader set the line up before the first command.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    Console console(driver, events, options.reply_timeout);
    bool all_ok = true;
    for (const Step& step : options.steps)
        all_ok = console.run(step) && all_ok;
    driver.close();
    diag::flush();
    return all_ok ? 0 : EXIT_FAILED;
}

} // namespace

int main(int argc, char** argv) {
    Options options;
    cli::CommandLine line("selkora-corvex", SUMMARY,
                          "selkora-corvex 0 --port /dev/ttyUSB0 --heads BOTH --list --download "
                          "/DATA/LOG_0001.TXT");
    declare(line, options);
    if (const auto status = line.parse(argc, argv))
        return *status;
    // Checked after parsing, because a zero or negative timeout would end every wait at once.
    if (options.reply_timeout <= 0)
        return line.usage_error("--reply-timeout takes a positive number of seconds");
    // Without a step, the program would only connect and close.
    if (options.steps.empty())
        return line.usage_error("give at least one step");
    try {
        return run(options);
    } catch (const ConfigurationFileError& e) {
        std::cerr << e.what() << "\n";
        return EXIT_FAILED;
    } catch (const std::exception& e) {
        std::cerr << "selkora-corvex: " << e.what() << "\n";
        return EXIT_FAILED;
    }
}
