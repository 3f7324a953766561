#pragma once
// A scripted instrument on a pseudo-terminal: the program under test opens `path()` as its serial
// port; the test reads what it writes and answers through the master side.
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

class PtyPeer {
public:
    PtyPeer() : master_(::posix_openpt(O_RDWR | O_NOCTTY)) {
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        path_ = ::ptsname(master_);
        // Raw on the far side until the program sets its own modes, and no echo of its writes.
        const int slave = ::open(path_.c_str(), O_RDWR | O_NOCTTY);
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::close(slave);
    }
    ~PtyPeer() { ::close(master_); }
    PtyPeer(const PtyPeer&) = delete;
    PtyPeer& operator=(const PtyPeer&) = delete;

    const std::string& path() const { return path_; }

    void send(std::string_view bytes) const { (void)!::write(master_, bytes.data(), bytes.size()); }

    // Bytes that arrive within `seconds` (up to `size` when given); empty when none came.
    std::string receive(double seconds, std::optional<std::size_t> size = std::nullopt) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        std::string data;
        while (!size || data.size() < *size) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd ready{master_, POLLIN, 0};
            if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[256];
            const std::size_t want =
                size ? std::min(sizeof buffer, *size - data.size()) : sizeof buffer;
            const ssize_t n = ::read(master_, buffer, want);
            if (n <= 0)
                break;
            data.append(buffer, static_cast<std::size_t>(n));
            if (!size)
                break;
        }
        return data;
    }

    // The next line the program wrote (CR LF or LF removed), or nullopt after `seconds`.
    std::optional<std::string> line(double seconds) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (true) {
            const auto end = pending_.find('\n');
            if (end != std::string::npos) {
                std::string text = pending_.substr(0, end);
                pending_.erase(0, end + 1);
                if (!text.empty() && text.back() == '\r')
                    text.pop_back();
                return text;
            }
            const double left =
                std::chrono::duration<double>(deadline - std::chrono::steady_clock::now()).count();
            if (left <= 0)
                return std::nullopt;
            pending_ += receive(left);
        }
    }

private:
    int master_;
    std::string path_;
    std::string pending_;
};
