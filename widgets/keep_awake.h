#pragma once
// Keeps the computer from sleeping (the screen may still turn off) while an object lives: a
// "sleep" inhibitor lock of the login manager, released when the lock's descriptor closes.
// Without a login manager (a container, another system) it does nothing.
#include <QDBusUnixFileDescriptor>

namespace selkora {

class KeepAwake {
public:
    explicit KeepAwake(const char* why);
    KeepAwake(const KeepAwake&) = delete;
    KeepAwake& operator=(const KeepAwake&) = delete;
    bool held() const { return lock_.isValid(); }

private:
    QDBusUnixFileDescriptor lock_;
};

} // namespace selkora
