#pragma once
// A pseudo-terminal pair: the interface under test opens the device side, the test plays the
// instrument on the controller side.
#include <chrono>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

class PtyPair {
public:
    PtyPair() {
        termios raw{};
        ::cfmakeraw(&raw);
        if (::openpty(&controller_, &device_fd_, nullptr, &raw, nullptr) != 0)
            throw std::runtime_error("openpty failed");
        device_ = ::ttyname(device_fd_);
    }
    ~PtyPair() {
        hang_up();
        ::close(device_fd_);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& device() const { return device_; }
    // The device side as the test opened it, to inspect the line settings.
    int device_fd() const { return device_fd_; }

    // Sends as the instrument, and waits until the bytes are readable on the device side.
    void send(std::string_view bytes) {
        const int before = waiting();
        if (::write(controller_, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("pty write failed");
        for (int i = 0; i < 500 && waiting() < before + static_cast<int>(bytes.size()); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    // What the instrument received: `count` bytes, or fewer after 5 s.
    std::string receive(std::size_t count) {
        std::string data;
        char buffer[256];
        pollfd fd{controller_, POLLIN, 0};
        while (data.size() < count && ::poll(&fd, 1, 5000) > 0) {
            const ssize_t n =
                ::read(controller_, buffer, std::min(sizeof buffer, count - data.size()));
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
        }
        return data;
    }

    // The instrument goes away.
    void hang_up() {
        if (controller_ >= 0)
            ::close(controller_);
        controller_ = -1;
    }

private:
    int waiting() const {
        int count = 0;
        ::ioctl(device_fd_, FIONREAD, &count);
        return count;
    }

    int controller_ = -1;
    int device_fd_ = -1;
    std::string device_;
};
