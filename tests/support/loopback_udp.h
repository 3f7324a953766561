#pragma once
// UDP on 127.0.0.1 for tests: a port that was free a moment ago, and a bound receiver.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

namespace loopback {

// A socket bound to a free port on 127.0.0.1; `port` tells which.
struct BoundSocket {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;

    BoundSocket() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~BoundSocket() { ::close(fd); }
    BoundSocket(const BoundSocket&) = delete;
    BoundSocket& operator=(const BoundSocket&) = delete;

    // One datagram, or nothing after `seconds`.
    std::string receive(int seconds = 10) const {
        timeval wait{seconds, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
};

// A UDP port on 127.0.0.1 that was free a moment ago.
inline int free_udp_port() { return BoundSocket().port; }

} // namespace loopback
