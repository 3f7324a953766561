#pragma once
// Off a terminal (a service's journal, a file) the logger's status is not redrawn in place: it
// is a line of its own once a minute, between the alarms and reconnections.
namespace selkora::logger {

class MinuteStatus {
public:
    static constexpr double INTERVAL_SECONDS = 60;

    // `start` and every later time: seconds on a steady clock.
    explicit MinuteStatus(double start) : next_(start + INTERVAL_SECONDS) {}

    // Whether a status line is due at `now`. Lines stay on the minutes after `start`: a late
    // call does not shift the next one, and a long pause gives one line, not a burst.
    bool due(double now);

private:
    double next_;
};

} // namespace selkora::logger
