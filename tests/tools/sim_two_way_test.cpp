// The simulator's two-way layer on a real pseudo-terminal: a profile hears what the driver
// writes, answers at once or later, and starts and stops its stream.
#include "../instruments/temp_dir.h"
#include "output.h"
#include "simulation.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <thread>

using namespace selkora::sim;

namespace {

// Streams "p<index>\n" between "start" and "stop"; answers "ping" with "pong" 50 ms later.
class CommandedProfile final : public Profile {
public:
    // The default rate, which Settings{} leaves in effect for this simulation.
    double default_rate() const override { return 50.0; }
    // The index counts packets from zero, so the first packet sent is "p0".
    std::string packet(std::uint64_t index, std::mt19937_64&) override {
        return "p" + std::to_string(index) + "\n";
    }
    // While this is false the simulation sends no packets, so the stream waits for "start".
    bool streaming() const override { return streaming_; }
    // Bytes can arrive in pieces, for example "pi" then "ng\r". They gather in pending_ until a
    // '\r' ends a command. Each command is removed along with its terminator, and unknown commands
    // are dropped.
    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        for (auto end = pending_.find('\r'); end != std::string::npos; end = pending_.find('\r')) {
            const std::string command = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (command == "start") {
                // "ok" is queued before streaming begins, so it comes before "p0".
                line.send("ok\n");
                streaming_ = true;
            } else if (command == "stop") {
                // Streaming ends before "stopped" is sent, so no packet follows it.
                streaming_ = false;
                line.send("stopped\n");
            } else if (command == "ping") {
                // "pong" is scheduled 50 ms later while "ack" goes out at once, so the terminal
                // sees "ack\npong\n".
                line.send_after(0.05, "pong\n");
                line.send("ack\n");
            }
        }
    }

private:
    bool streaming_ = false;
    std::string pending_;
};

// The logger's end of the pseudo-terminal.
class Terminal {
public:
    // O_NOCTTY keeps the pseudo-terminal from becoming the test's controlling terminal. Raw mode
    // turns off echo and line translation, so '\r' and '\n' pass through unchanged.
    explicit Terminal(const std::filesystem::path& link)
        : fd_(::open(link.c_str(), O_RDWR | O_NOCTTY)) {
        termios raw{};
        ::tcgetattr(fd_, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(fd_, TCSANOW, &raw);
    }
    ~Terminal() { ::close(fd_); }
    void write(std::string_view text) const { (void)!::write(fd_, text.data(), text.size()); }
    // Reads until `text` has come (true) or 2 s have passed.
    bool read_until(std::string_view text) {
        // 40 rounds of 50 ms give the 2 s limit; the loop stops early once the text has arrived.
        for (int i = 0; i < 40 && received_.find(text) == std::string::npos; ++i)
            read_for(50);
        return received_.find(text) != std::string::npos;
    }
    // At most one read of up to 256 bytes per call, and only if data arrives within the wait.
    void read_for(int milliseconds) {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, milliseconds) > 0) {
            char buffer[256];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n > 0)
                received_.append(buffer, static_cast<std::size_t>(n));
        }
    }
    std::string& received() { return received_; }

private:
    int fd_;
    std::string received_;
};

} // namespace

TEST(SimTwoWay, AProfileAnswersNowAndLaterAndStartsAndStopsItsStream) {
    TempDir dir;
    const auto link = dir.path() / "tty";
    // Creates the pseudo-terminal and its link, which Terminal then opens as the driver's side.
    const auto output = make_pty_output(link.string());
    CommandedProfile profile;
    std::atomic<bool> stop{false};
    std::uint64_t sent = 0;
    // `sent` is written by the simulator thread and read only after join.
    std::thread simulator([&] { sent = simulate(profile, *output, Settings{}, stop); });
    Terminal terminal(link);

    // 100 ms of silence shows that nothing streams before "start".
    terminal.read_for(100);
    EXPECT_EQ(terminal.received(), "") << "a stream that waits for its start sends nothing";
    // The command is split across two writes to exercise the buffering in received().
    terminal.write("pi");
    terminal.write("ng\r");
    ASSERT_TRUE(terminal.read_until("pong\n"));
    EXPECT_EQ(terminal.received(), "ack\npong\n");

    terminal.received().clear();
    terminal.write("start\r");
    ASSERT_TRUE(terminal.read_until("p2\n"));
    // rfind with position 0 tests for a prefix, since more packets may already have followed p2.
    EXPECT_EQ(terminal.received().rfind("ok\np0\np1\np2\n", 0), 0u);
    terminal.write("stop\r");
    ASSERT_TRUE(terminal.read_until("stopped\n"));
    terminal.received().clear();
    // After "stopped", 200 ms must pass with no packet.
    terminal.read_for(200);
    EXPECT_EQ(terminal.received(), "");

    stop = true;
    simulator.join();
    // p0 to p2 were seen, so at least three packets count as sent.
    EXPECT_GE(sent, 3u);
}
