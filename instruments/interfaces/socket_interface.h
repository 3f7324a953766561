#pragma once
// A UDP listener: an IPv4 datagram socket bound to a local address and port. A read waits a
// short time-out for one datagram, so the reader loop notices silence (the data alarm) and `stop`
// releases a pending read at once through the wake-up descriptor.
#include "instruments/interfaces/interface.h"
#include "instruments/interfaces/wake_up.h"

#include <atomic>
#include <mutex>
#include <shared_mutex>

#include <netinet/in.h>

namespace selkora {

class SocketInterface : public Interface {
public:
    // Seconds a read waits for a datagram before it returns nothing.
    static constexpr double READ_TIMEOUT = 1.0;

    SocketInterface() = default;
    ~SocketInterface() override;

    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override { return READ_TIMEOUT; }
    std::string name() const override;

    // ip (dotted IPv4 text; empty for every local address), port (int; 0 picks a free one).
    // IoError when the address cannot be bound.
    void open(const Map& parameters) override;
    void stop() override;
    void close() override;
    // One datagram of up to `size` bytes (65536 by default); longer ones are cut.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    // Sends one datagram to the sender of the last datagram received: the socket is bound, not
    // connected, and that sender is the only peer it knows.
    std::size_t write(std::string_view data) override;

private:
    void require_open() const;

    // Reads and writes hold it shared; open and close hold it alone.
    mutable std::shared_mutex mutex_;
    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> open_{false};
    std::mutex peer_mutex_;
    std::optional<sockaddr_in> peer_;
    WakeUp wake_;
};

} // namespace selkora
