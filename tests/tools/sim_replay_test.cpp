// selkora-sim replay: a raw text log played back over UDP on 127.0.0.1.
#include "child_process.h"
#include "../instruments/temp_dir.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace {

// A UDP socket bound to a free port on 127.0.0.1, with a receive time-out.
struct Receiver {
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    int port = 0;
    Receiver() {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
        timeval wait{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Receiver() { ::close(fd); }
    std::string receive() const {
        char buffer[256];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
};

} // namespace

TEST(SimReplay, PlaysEveryRecordOfARawLogWithItsTerminator) {
    TempDir dir;
    const auto log = dir.path() / "GEN001_20240315_093005.raw";
    std::ofstream(log) << "time,packet\n"
                          "yyyy/mm/dd HH:MM:SS.fff,utf-8\n"
                          "2024/03/15 09:30:05.000,1,18.5\n"
                          "2024/03/15 09:30:05.100,2,18.6\n"
                          "2024/03/15 09:30:05.300,3,x,with,commas\n";
    Receiver receiver;
    ChildProcess sim("selkora-sim",
                     {"replay", log.string(), "--udp", "127.0.0.1:" + std::to_string(receiver.port),
                      "--speed", "2", "--terminator", "\\n"},
                     dir.path() / "sim.out");
    EXPECT_EQ(receiver.receive(), "1,18.5\n");
    EXPECT_EQ(receiver.receive(), "2,18.6\n");
    EXPECT_EQ(receiver.receive(), "3,x,with,commas\n");
    EXPECT_TRUE(eventually([&] {
        return read_all(dir.path() / "sim.out").find("3 packets replayed") != std::string::npos;
    }));
    sim.signal(SIGTERM);
    EXPECT_EQ(sim.wait(), 0);
}
