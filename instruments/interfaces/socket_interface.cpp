/*
 * A UDP datagram interface. `open` builds a local IPv4 address from the parameters, binds a
 * non-blocking socket and records the port it got. `read` waits up to READ_TIMEOUT through
 * `wake_`, takes one datagram and remembers its sender as the peer; `write` sends to that peer, so
 * it throws until one datagram has arrived. `mutex_` is shared by reads and writes and held alone
 * by `open` and `close`. `peer_mutex_` guards `peer_` on its own, because reads update it under
 * the shared lock while writes read it.
 */
#include "instruments/interfaces/socket_interface.h"

#include "common/errors.h"

#include <cerrno>
#include <cstring>
#include <tuple>
#include <utility>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace selkora {

namespace {

constexpr std::size_t kDefaultReadSize = 65536;

sockaddr_in local_address(const Map& parameters) {
    // `at` is used for both keys, so both ip and port must be present. Port 0 is valid and lets
    // the system choose one.
    const std::string& ip = parameters.at("ip").as_text();
    const std::int64_t port = parameters.at("port").as_int();
    if (port < 0 || port > 65535)
        throw ValueError("Invalid port " + std::to_string(port) + ".");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (ip.empty())
        address.sin_addr.s_addr = htonl(INADDR_ANY);
    else if (::inet_pton(AF_INET, ip.c_str(), &address.sin_addr) != 1)
        throw ValueError("Invalid IPv4 address " + ip + ".");
    return address;
}

// Binds a new datagram socket; returns it with the port it got. IoError with the reason.
std::pair<int, int> bind_socket(const sockaddr_in& address, const std::string& shown) {
    // Non-blocking so that a recvfrom after poll finds no datagram and returns EAGAIN instead of
    // hanging.
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw IoError(std::string("Unable to create a UDP socket: ") + std::strerror(errno));
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    // getsockname returns the port actually bound, which differs from the request when port 0
    // asked the system to pick one.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length) != 0) {
        // The reason is copied before `close`, which could change errno.
        const std::string reason = std::strerror(errno);
        ::close(fd);
        throw IoError("Unable to bind " + shown + ": " + reason);
    }
    return {fd, ntohs(bound.sin_port)};
}

} // namespace

SocketInterface::~SocketInterface() {
    close();
}

std::string SocketInterface::name() const {
    std::shared_lock lock(mutex_);
    return fd_ < 0 ? "socket" : "socket:" + std::to_string(port_);
}

// Parameters are checked before `close`, so a bad address leaves the current socket open. If
// binding throws, `fd_` keeps the -1 set by `close`.
void SocketInterface::open(const Map& parameters) {
    const sockaddr_in address = local_address(parameters);
    const std::string shown =
        parameters.at("ip").as_text() + ":" + std::to_string(parameters.at("port").as_int());
    close();
    std::unique_lock lock(mutex_);
    std::tie(fd_, port_) = bind_socket(address, shown);
    {
        std::lock_guard peer_lock(peer_mutex_);
        // Clears the peer so a write on the new socket never goes to the sender of an earlier one.
        peer_.reset();
    }
    // Clears the wake-up left set by `close`, which would otherwise end every wait at once.
    wake_.clear();
    open_ = true;
}

void SocketInterface::stop() {
    wake_.set();
}

void SocketInterface::close() {
    wake_.set();
    std::unique_lock lock(mutex_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    open_ = false;
}

std::string SocketInterface::read(std::optional<std::size_t> size) {
    std::shared_lock lock(mutex_);
    require_open();
    // A time-out or `stop` returns an empty string rather than throwing, so the reader loop can
    // tell silence from failure.
    if (wake_.wait(fd_, POLLIN, deadline_after(READ_TIMEOUT)) != WakeUp::Wait::ready)
        return {};
    // A datagram longer than the buffer is cut to its size, and the rest of it is lost.
    std::string data(size.value_or(kDefaultReadSize), '\0');
    sockaddr_in sender{};
    socklen_t length = sizeof sender;
    const ssize_t n =
        ::recvfrom(fd_, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&sender), &length);
    if (n < 0 && (errno == EAGAIN || errno == EINTR))
        return {};
    if (n < 0)
        throw InterfaceException(std::strerror(errno));
    // The peer is updated on every datagram received, so replies go to whoever sent last.
    data.resize(static_cast<std::size_t>(n));
    std::lock_guard peer_lock(peer_mutex_);
    peer_ = sender;
    return data;
}

std::size_t SocketInterface::write(std::string_view data) {
    std::shared_lock lock(mutex_);
    require_open();
    std::optional<sockaddr_in> peer;
    {
        std::lock_guard peer_lock(peer_mutex_);
        // Copies the peer under its lock and sends without holding it, so a slow send never holds
        // up a read storing a new sender.
        peer = peer_;
    }
    if (!peer)
        throw InterfaceException("No instrument to write to: no datagram has been received yet.");
    const ssize_t n = ::sendto(fd_, data.data(), data.size(), 0,
                               reinterpret_cast<const sockaddr*>(&*peer), sizeof *peer);
    if (n < 0)
        throw InterfaceException(std::strerror(errno));
    return static_cast<std::size_t>(n);
}

void SocketInterface::require_open() const {
    if (fd_ < 0)
        throw InterfaceException("Socket is not open.");
}

} // namespace selkora
