/*
 * Implements the two kinds of Output. PtyOutput opens a raw pseudo-terminal and links LINK to its
 * slave device. It writes to the non-blocking master through write_all, so a stalled reader can be
 * abandoned once stopping() is true, and receive polls the master for what the reader wrote.
 * UdpOutput sends each call as one datagram to an IPv4 address parsed from HOST:PORT; having
 * nothing to receive, its receive only sleeps.
 */
#include "output.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace selkora::sim {
namespace {

// Reads errno when it is called, so it must come straight after the failing call.
std::runtime_error system_error(const std::string& what) {
    return std::runtime_error(what + ": " + std::strerror(errno));
}

// How long a full terminal is waited for before the stop flag is looked at again.
constexpr int FULL_WAIT_MS = 100;

// `fd` does not block: a terminal nobody reads is waited for in short polls, between which
// `stopping` may end the send.
template <typename Stopping> void write_all(int fd, std::string_view bytes, Stopping stopping) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n >= 0) {
            // A partial write skips past what was written, and the loop sends the rest.
            bytes.remove_prefix(static_cast<std::size_t>(n));
            continue;
        }
        if (errno == EINTR)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            throw system_error("write");
        // The stop flag is checked only when the terminal is full, so a draining reader still gets
        // the whole packet; on stop, the rest is dropped.
        if (stopping())
            return;
        pollfd ready{fd, POLLOUT, 0};
        ::poll(&ready, 1, FULL_WAIT_MS);
    }
}

class PtyOutput final : public Output {
public:
    explicit PtyOutput(std::string link) : link_(std::move(link)) {
        termios raw{};
        // Raw mode: no echo, line editing or CR/LF translation, so bytes pass unchanged in both
        // directions.
        cfmakeraw(&raw);
        char name[256];
        if (::openpty(&master_, &slave_, name, &raw, nullptr) != 0)
            throw system_error("openpty");
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        std::error_code ignored;
        // Removes any file left at the link path first, because create_symlink fails when the path
        // exists.
        std::filesystem::remove(link_, ignored);
        std::filesystem::create_symlink(name, link_);
    }
    ~PtyOutput() override {
        std::error_code ignored;
        std::filesystem::remove(link_, ignored);
        ::close(master_);
        ::close(slave_);
    }
    void send(std::string_view bytes) override {
        write_all(master_, bytes, [this] { return stopping(); });
    }

    std::string receive(double timeout) override {
        pollfd ready{master_, POLLIN, 0};
        // Rounds to the nearest millisecond: 0.25 s gives 250 ms; zero or a negative value polls
        // without waiting.
        const int milliseconds = timeout > 0 ? static_cast<int>(timeout * 1000.0 + 0.5) : 0;
        // Timeouts, poll errors and hang-ups without pending data all give an empty string.
        if (::poll(&ready, 1, milliseconds) <= 0 || !(ready.revents & POLLIN))
            return {};
        char buffer[4096];
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }

private:
    std::string link_;
    int master_ = -1;
    // Held open so the terminal keeps its settings and survives a reader that reopens it.
    int slave_ = -1;
};

class UdpOutput final : public Output {
public:
    explicit UdpOutput(const std::string& host_port) {
        // The last colon separates host from port.
        const auto colon = host_port.rfind(':');
        if (colon == std::string::npos)
            throw std::runtime_error("--udp takes HOST:PORT, not " + host_port);
        std::string host = host_port.substr(0, colon);
        if (host == "localhost")
            host = "127.0.0.1";
        address_.sin_family = AF_INET;
        // std::stoi throws on a port that is not a number; main reports that as an error and exits
        // with 1.
        address_.sin_port = htons(static_cast<uint16_t>(std::stoi(host_port.substr(colon + 1))));
        if (::inet_pton(AF_INET, host.c_str(), &address_.sin_addr) != 1)
            throw std::runtime_error("not an IPv4 address: " + host);
        fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd_ < 0)
            throw system_error("socket");
    }
    ~UdpOutput() override { ::close(fd_); }
    void send(std::string_view bytes) override {
        // Each send becomes exactly one datagram, and a failure throws.
        if (::sendto(fd_, bytes.data(), bytes.size(), 0,
                     reinterpret_cast<const sockaddr*>(&address_), sizeof address_) < 0)
            throw system_error("sendto");
    }

    std::string receive(double timeout) override {
        if (timeout > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(timeout));
        return {};
    }

private:
    int fd_ = -1;
    sockaddr_in address_{};
};

} // namespace

std::unique_ptr<Output> make_pty_output(const std::string& link) {
    return std::make_unique<PtyOutput>(link);
}

std::unique_ptr<Output> make_udp_output(const std::string& host_port) {
    return std::make_unique<UdpOutput>(host_port);
}

} // namespace selkora::sim
