/*
 * Takes a "sleep" inhibitor lock from the system login manager over D-Bus and keeps its descriptor
 * for the object's life; a missing bus, manager or valid reply leaves the lock invalid, which
 * held() reports.
 */
#include "widgets/keep_awake.h"

#include "common/diag_log.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

namespace selkora {

KeepAwake::KeepAwake(const char* why) {
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected())
        return;
    QDBusInterface manager("org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", bus);
    if (!manager.isValid())
        return;
    const QDBusReply<QDBusUnixFileDescriptor> reply =
        manager.call("Inhibit", "sleep", "Selkora", why, "block");
    if (reply.isValid())
        lock_ = reply.value();
    else
        diag::get("GUI")->debug("Unable to keep the computer awake: {}",
                                reply.error().message().toStdString());
}

} // namespace selkora
