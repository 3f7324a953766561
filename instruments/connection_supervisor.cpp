/*
 * Implements the supervisor as a small state machine. The operator's calls record what is wanted:
 * the connection, logging and parameters. tick compares that with the instrument's alive state,
 * starts a run of attempts on a loss and ends it with one log line.
 */
#include "instruments/connection_supervisor.h"

#include "common/diag_log.h"

#include <algorithm>

namespace selkora {

ConnectionSupervisor::ConnectionSupervisor(Instrument& instrument) : instrument_(instrument) {}

ConnectionSupervisor::~ConnectionSupervisor() = default;

void ConnectionSupervisor::set_auto_reconnect(bool enabled) {
    auto_reconnect_ = enabled;
    if (!enabled && reconnecting_)
        end_run("Reconnection stopped: automatic reconnection switched off");
}

void ConnectionSupervisor::open(const Map& parameters) {
    if (reconnecting_)
        end_run("Reconnection stopped: opened by the operator");
    instrument_.open(parameters);
    // The parameters and the wish to stay connected are kept only after the open succeeded, so a
    // failed operator open is never retried.
    parameters_ = parameters;
    connection_wanted_ = true;
}

void ConnectionSupervisor::close() {
    stop();
    instrument_.close();
}

void ConnectionSupervisor::stop() {
    connection_wanted_ = false;
    logging_wanted_ = false;
    if (reconnecting_)
        end_run("Reconnection stopped by the operator");
}

void ConnectionSupervisor::log_start() {
    logging_wanted_ = true;
    instrument_.log_start();
}

void ConnectionSupervisor::log_stop() {
    logging_wanted_ = false;
    instrument_.log_stop();
}

ConnectionSupervisor::Event ConnectionSupervisor::tick(double now) {
    if (!connection_wanted_ || !auto_reconnect_)
        return Event::none;
    if (instrument_.alive())
        return Event::none;
    if (!reconnecting_) {
        reconnecting_ = true;
        attempts_ = 0;
        delay_ = FIRST_DELAY;
        run_start_ = now;
        next_attempt_ = now + FIRST_DELAY;
        last_error_.clear();
        // The tick that sees the loss only starts the run; the first attempt comes FIRST_DELAY
        // later.
        return Event::lost;
    }
    if (now < next_attempt_)
        return Event::none;
    ++attempts_;
    try {
        instrument_.open(parameters_);
    } catch (const std::exception& error) {
        last_error_ = error.what();
        // The wait doubles after each failure and stops at MAX_DELAY, so attempts come 1 s after
        // the loss, then 2, 4, 5 and 5 s apart.
        delay_ = std::min(2 * delay_, MAX_DELAY);
        next_attempt_ = now + delay_;
        return Event::none;
    }
    // Logging is restarted only when the operator had it on.
    if (logging_wanted_)
        instrument_.log_start();
    end_run("Reconnected " + instrument_.interface_name() + " " +
            std::to_string(static_cast<long long>(now - run_start_ + 0.5)) + " s after the loss");
    return Event::reconnected;
}

void ConnectionSupervisor::end_run(const std::string& outcome) {
    // One line per run of attempts, however long the outage lasted.
    diag::get("ConnectionSupervisor")
        ->info("{} ({} {}{}{})", outcome, attempts_, attempts_ == 1 ? "attempt" : "attempts",
               last_error_.empty() ? "" : ", last failure: ", last_error_);
    // attempts_ is left as it was, so attempts() still reports the finished run's count.
    reconnecting_ = false;
}

bool auto_reconnect_enabled(const Map& entry) {
    const Value* value = entry.find("auto_reconnect");
    // Only an explicit boolean false turns reconnection off; a missing or non-boolean entry leaves
    // it on.
    return !value || !value->is_bool() || value->as_bool();
}

} // namespace selkora
