#pragma once
// The logger's one-line live status (packets received, logged, corrupted, current file, and the
// rows not forwarded while forwarding is on), kept on one terminal line, and the notes (alarms,
// reconnections) printed above it. Off a terminal the status is a line of its own once a minute.
#include "instruments/instrument.h"
#include "minute_status.h"

#include <atomic>
#include <mutex>
#include <string>

namespace selkora::logger {

class StatusLine {
public:
    static constexpr double REFRESH_SECONDS = 0.25;

    // On a terminal the line is redrawn in place; otherwise it prints once a minute after
    // `start` (seconds on a steady clock), between the notes.
    StatusLine(InstrumentSignals& signal_set, const Instrument& instrument, bool terminal,
               double start);

    std::string text() const;
    // `now`: seconds on the steady clock of `start`.
    void refresh(double now);
    // A message line with the UTC time, above the status line.
    void note(const std::string& message);
    // The final status line.
    void finish();

private:
    void draw_locked();

    const Instrument& instrument_;
    const bool terminal_;
    MinuteStatus minute_status_;
    std::mutex mutex_;
    std::atomic<long long> received_{0}, logged_{0}, corrupted_{0};
    std::atomic<bool> log_failing_{false};
};

} // namespace selkora::logger
