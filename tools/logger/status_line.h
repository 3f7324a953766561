#pragma once
// The logger's one-line live status (packets received, logged, corrupted, current file), kept
// on one terminal line, and the notes (alarms, reconnections) printed above it.
#include "instruments/instrument.h"

#include <atomic>
#include <mutex>
#include <string>

namespace selkora::logger {

class StatusLine {
public:
    static constexpr double REFRESH_SECONDS = 0.25;

    // On a terminal the line is redrawn in place; otherwise only notes and the final line print.
    StatusLine(InstrumentSignals& signal_set, const Instrument& instrument, bool terminal);

    std::string text() const;
    void refresh();
    // A message line with the UTC time, above the status line.
    void note(const std::string& message);
    // The final status line.
    void finish();

private:
    void draw_locked();

    const Instrument& instrument_;
    const bool terminal_;
    std::mutex mutex_;
    std::atomic<long long> received_{0}, logged_{0}, corrupted_{0};
    std::atomic<bool> log_failing_{false};
};

} // namespace selkora::logger
