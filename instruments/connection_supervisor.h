#pragma once
// Keeps an instrument connected as the operator asked: a connection that ends by itself (an
// adapter that re-enumerates, a pseudo-terminal that goes away, an instrument that power-cycles)
// is opened again with the same parameters, first after 1 s, then after a delay that doubles up
// to 5 s, and logging resumes into a new pair of files when it was on. The operator's close
// always stops the attempts. The owner routes its connect, disconnect and logging actions
// through here and calls `tick` a few times a second on its own thread (the logger's main loop,
// the window's timer), so attempts never race the owner's own calls.
#include "instruments/instrument.h"

#include <string>

namespace selkora {

class ConnectionSupervisor {
public:
    static constexpr double FIRST_DELAY = 1; // seconds from the loss to the first attempt
    static constexpr double MAX_DELAY = 5;   // seconds between later attempts, at most

    enum class Event { none, lost, reconnected };

    explicit ConnectionSupervisor(Instrument& instrument);
    ~ConnectionSupervisor();
    ConnectionSupervisor(const ConnectionSupervisor&) = delete;
    ConnectionSupervisor& operator=(const ConnectionSupervisor&) = delete;

    // Unticked, a lost connection stays closed (and a run of attempts under way stops).
    void set_auto_reconnect(bool enabled);
    bool auto_reconnect() const { return auto_reconnect_; }

    // The operator's open: throws what the instrument's open throws; from then on the
    // connection is kept with these parameters.
    void open(const Map& parameters);
    // The operator's close: stops any attempts, then closes the instrument.
    void close();
    // Stops any attempts and forgets the connection, leaving the instrument as it is (a new
    // setup closes it on its own).
    void stop();
    // The operator's logging switches; logging resumes after a reconnection while it is on.
    void log_start();
    void log_stop();

    // True from the loss of a wanted connection until it is open again or the operator closes.
    bool reconnecting() const { return reconnecting_; }
    int attempts() const { return attempts_; }

    // Notices a connection that ended by itself and makes the attempt that is due. `now` is in
    // seconds on any clock that does not go back. Returns what changed.
    Event tick(double now);

private:
    void end_run(const std::string& outcome);

    Instrument& instrument_;
    bool auto_reconnect_ = true;
    bool connection_wanted_ = false;
    bool logging_wanted_ = false;
    Map parameters_;

    bool reconnecting_ = false;
    int attempts_ = 0;
    double delay_ = FIRST_DELAY;
    double run_start_ = 0;
    double next_attempt_ = 0;
    std::string last_error_;
};

// The instrument entry's `auto_reconnect`: true when absent.
bool auto_reconnect_enabled(const Map& entry);

} // namespace selkora
