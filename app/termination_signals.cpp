/*
 * Turns SIGTERM and SIGINT into a quit of the Qt event loop through a self-pipe. The handler
 * writes one byte, and a socket notifier on the read end, run by the event loop, drains that byte
 * and calls quit.
 */
#include "app/termination_signals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <unistd.h>

namespace selkora {
namespace {

int wake_pipe[2] = {-1, -1};

// Only async-signal-safe work here: the event loop reads the pipe.
void on_signal(int) {
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(wake_pipe[1], &byte, 1);
}

} // namespace

void quit_on_termination_signals(QCoreApplication& app) {
    // If the pipe cannot be made, no handlers are installed and both signals keep their default
    // action.
    if (::pipe(wake_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(wake_pipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte;
        [[maybe_unused]] const auto read = ::read(wake_pipe[0], &byte, 1);
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGTERM, &action, nullptr);
    ::sigaction(SIGINT, &action, nullptr);
}

} // namespace selkora
