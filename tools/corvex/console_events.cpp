/*
 * Turns the Corvex driver's Qt signals into Event values in a mutex-guarded queue, which the
 * console's thread drains with next. The constructor connects one lambda per signal, and each
 * lambda calls push, which appends under the lock and wakes one waiter. next waits up to the given
 * seconds for a non-empty queue and takes events from the front, so they come out in arrival
 * order.
 */
#include "console_events.h"

namespace selkora::corvex_console {

Events::Events(CorvexSignals& s) {
    using Kind = Event::Kind;
    QObject::connect(&s, &CorvexSignals::cmd_status, [this](const QString& command, bool ok) {
        push({Kind::status, command.toStdString(), ok});
    });
    QObject::connect(&s, &CorvexSignals::cmd_list, [this] { push({Kind::list, {}}); });
    QObject::connect(&s, &CorvexSignals::cmd_dump, [this](int bytes) {
        // A negative byte count marks a failed dump: ok is false and the number is kept as given.
        push({Kind::dump, {}, bytes >= 0, bytes});
    });
    QObject::connect(&s, &CorvexSignals::cmd_dump_progress, [this](qint64 bytes) {
        push({Kind::progress, {}, true, bytes});
    });
    QObject::connect(&s, &CorvexSignals::warning, [this](const QString& text) {
        push({Kind::warning, text.trimmed().toStdString()});
    });
}

void Events::push(Event event) {
    {
        std::lock_guard lock(mutex_);
        events_.push_back(std::move(event));
    }
    arrived_.notify_one();
}

std::optional<Event> Events::next(double seconds) {
    std::unique_lock lock(mutex_);
    if (!arrived_.wait_for(lock, std::chrono::duration<double>(seconds),
                           [this] { return !events_.empty(); }))
        return std::nullopt;
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

} // namespace selkora::corvex_console
