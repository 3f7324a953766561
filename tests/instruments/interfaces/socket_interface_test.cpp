#include "instruments/interfaces/socket_interface.h"

#include "common/errors.h"

#include <gtest/gtest.h>

#include <future>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace selkora;
using namespace std::chrono_literals;

namespace {

// The instrument: a UDP socket on 127.0.0.1 that sends to the interface under test.
class UdpInstrument {
public:
    // Binding to port 0 gives the peer a kernel-chosen source port, so the interface has a sender
    // address to answer in write().
    UdpInstrument() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        sockaddr_in local = loopback(0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
    }
    ~UdpInstrument() { ::close(fd_); }

    void send_to(int port, std::string_view datagram) {
        const sockaddr_in to = loopback(port);
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
                 sizeof to);
    }
    // One datagram, or nothing after 5 s.
    std::string receive() {
        pollfd fd{fd_, POLLIN, 0};
        // A time-out (0) or an error (-1) both yield an empty string, so a missing reply shows up
        // as a failed comparison rather than a hang.
        if (::poll(&fd, 1, 5000) != 1)
            return {};
        char buffer[2048];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        // recv returns -1 on error; clamping to 0 stops a negative length being cast to a huge
        // size_t.
        return std::string(buffer, static_cast<std::size_t>(std::max<ssize_t>(n, 0)));
    }

private:
    static sockaddr_in loopback(int port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    int fd_;
};

class SocketInterfaceTest : public ::testing::Test {
protected:
    // Port 0 lets concurrent test runs avoid clashing on a fixed port.
    void SetUp() override { socket.open({{"ip", "127.0.0.1"}, {"port", 0}}); }
    // The port the interface got, read back from its name "socket:<port>".
    int port() const { return std::stoi(socket.name().substr(7)); }

    SocketInterface socket;
    UdpInstrument instrument;
};

TEST_F(SocketInterfaceTest, NamesTheBoundPortWhileOpen) {
    EXPECT_TRUE(socket.is_open());
    EXPECT_EQ(socket.name().rfind("socket:", 0), 0u);
    EXPECT_GT(port(), 0);
    EXPECT_EQ(socket.timeout(), SocketInterface::READ_TIMEOUT);
    socket.close();
    EXPECT_FALSE(socket.is_open());
    EXPECT_EQ(socket.name(), "socket");
}

TEST_F(SocketInterfaceTest, EachReadReturnsOneDatagram) {
    instrument.send_to(port(), "first");
    instrument.send_to(port(), "second");
    instrument.send_to(port(), "abcdef");
    EXPECT_EQ(socket.read(), "first");
    EXPECT_EQ(socket.read(), "second");
    // Asking for 3 bytes of the 6-byte datagram returns only its first 3.
    EXPECT_EQ(socket.read(3), "abc");
}

TEST_F(SocketInterfaceTest, IdleReadReturnsNothingAfterTheTimeout) {
    // Nothing was sent, so this waits for READ_TIMEOUT and then returns empty.
    EXPECT_EQ(socket.read(), "");
}

TEST_F(SocketInterfaceTest, StopReleasesAPendingReadBeforeAnyDatagram) {
    auto read = std::async(std::launch::async, [&] { return socket.read(); });
    // Gives the async read time to block in the socket before stop() is called.
    std::this_thread::sleep_for(50ms);
    socket.stop();
    // Sent after stop(), so the pending read must not return it; it must come back empty.
    instrument.send_to(port(), "after stop");
    ASSERT_EQ(read.wait_for(5s), std::future_status::ready);
    EXPECT_EQ(read.get(), "");
    // Captured before close(), because the name then becomes "socket" and carries no port.
    const int bound = port();
    socket.close();
    // Reopening on the same port shows that close() released the bind.
    socket.open({{"ip", "127.0.0.1"}, {"port", bound}});
    instrument.send_to(bound, "reopened");
    EXPECT_EQ(socket.read(), "reopened");
}

TEST_F(SocketInterfaceTest, APortInUseOrABadAddressLeavesTheInterfaceClosed) {
    SocketInterface second;
    // The fixture's socket still holds this port, so the second bind fails.
    EXPECT_THROW(second.open({{"ip", "127.0.0.1"}, {"port", port()}}), IoError);
    EXPECT_FALSE(second.is_open());
    EXPECT_EQ(second.name(), "socket");
    EXPECT_THROW(second.open({{"ip", "127.0.0.300"}, {"port", 0}}), ValueError);
    EXPECT_THROW(second.open({{"ip", "127.0.0.1"}, {"port", 70000}}), ValueError);
    EXPECT_FALSE(second.is_open());
}

TEST_F(SocketInterfaceTest, WriteAnswersTheLastSender) {
    // No datagram has arrived yet, so there is no sender to answer.
    EXPECT_THROW(socket.write("too early"), InterfaceException);
    instrument.send_to(port(), "hello");
    EXPECT_EQ(socket.read(), "hello");
    EXPECT_EQ(socket.write("ack"), 3u);
    EXPECT_EQ(instrument.receive(), "ack");
}

} // namespace
