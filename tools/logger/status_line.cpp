/*
 * Shows the logger's live counters and messages on stdout. The constructor connects the
 * instrument's signals: packet signals increase atomic counters, while alarms, log failures and
 * Corvex warnings become timestamped notes. The main loop calls refresh. On a terminal, refresh
 * redraws the line in place; off a terminal, it prints the line as a note once MinuteStatus
 * reports a minute has passed. finish prints the last line. A mutex keeps notes coming from signal
 * handlers and redraws from the main loop from mixing on stdout.
 */
#include "status_line.h"

#include "common/utc_time.h"

#include <cstdio>

namespace selkora::logger {

StatusLine::StatusLine(InstrumentSignals& signal_set, const Instrument& instrument, bool terminal,
                       double start)
    : instrument_(instrument), terminal_(terminal), minute_status_(start) {
    // Direct connections: the counters are atomics, updated on the reader thread.
    QObject::connect(&signal_set, &InstrumentSignals::packet_received, [this] { ++received_; });
    QObject::connect(&signal_set, &InstrumentSignals::packet_logged, [this] { ++logged_; });
    QObject::connect(&signal_set, &InstrumentSignals::packet_corrupted, [this] { ++corrupted_; });
    QObject::connect(&signal_set, &InstrumentSignals::alarm, [this](bool active) {
        note(active ? "ALARM: no data from the instrument, or the connection failed"
                    : "Data flowing again");
    });
    QObject::connect(&signal_set, &InstrumentSignals::alarm_custom,
                     [this](const QString& text, const QString& informative) {
                         note("ALARM: " + text.toStdString() + " " + informative.toStdString());
                     });
    QObject::connect(&signal_set, &InstrumentSignals::log_failure,
                     [this](bool failing, const QString& text) {
                         // The flag is set before the note, so the status line redrawn after the
                         // note already shows WRITING FAILS.
                         log_failing_ = failing;
                         note((failing ? "ALARM: " : "") + text.toStdString());
                     });
    // The Corvex driver also tells the operator through warnings.
    if (auto* corvex = qobject_cast<CorvexSignals*>(&signal_set))
        QObject::connect(corvex, &CorvexSignals::warning,
                         [this](const QString& text, const QString& informative) {
                             std::string message = "WARNING: " + text.trimmed().toStdString();
                             if (!informative.isEmpty())
                                 message += " " + informative.toStdString();
                             note(message);
                         });
}

std::string StatusLine::text() const {
    std::string line = "received " + std::to_string(received_) + "  logged " +
                       std::to_string(logged_) + "  corrupted " + std::to_string(corrupted_) +
                       "  file " + instrument_.log_filename();
    // An empty forward_failures means forwarding is off, so the count appears only while
    // forwarding.
    if (const auto failures = instrument_.forward_failures())
        line += "  not forwarded " + std::to_string(*failures);
    if (log_failing_)
        line += "  WRITING FAILS";
    return line;
}

void StatusLine::draw_locked() {
    if (!terminal_)
        return;
    // \r returns to the start of the line and \033[K clears to its end, so a shorter line leaves
    // no leftover characters.
    std::fprintf(stdout, "\r\033[K%s", text().c_str());
    std::fflush(stdout);
}

void StatusLine::refresh(double now) {
    // Off a terminal no lock is taken here; note takes it when the minute line is printed.
    if (!terminal_) {
        if (minute_status_.due(now))
            note(text());
        return;
    }
    std::lock_guard lock(mutex_);
    draw_locked();
}

void StatusLine::note(const std::string& message) {
    std::lock_guard lock(mutex_);
    // On a terminal the in-place status line is cleared first, so the note takes its place and the
    // status is drawn again below it.
    if (terminal_)
        std::fprintf(stdout, "\r\033[K");
    std::fprintf(stdout, "%s  %s\n", format_utc(now_utc_seconds(), "%Y-%m-%d %H:%M:%S").c_str(),
                 message.c_str());
    draw_locked();
    std::fflush(stdout);
}

void StatusLine::finish() {
    std::lock_guard lock(mutex_);
    // Off a terminal the last line is printed without control codes.
    std::fprintf(stdout, "%s%s\n", terminal_ ? "\r\033[K" : "", text().c_str());
    std::fflush(stdout);
}

} // namespace selkora::logger
