/*
 * Checks SerialInterface against a PtyPair: the port opens the device side and the test acts as
 * the instrument on the controller side. parse_serial_settings and line_settings are also checked
 * directly against termios flags, with no device. Reads that may block run under std::async and
 * are collected by finished(), which flags a read still pending after 5 s. Timeouts are in
 * seconds, and a null timeout means none.
 */
#include "instruments/interfaces/serial_interface.h"

#include "common/errors.h"
#include "instruments/interfaces/serial_settings.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <future>

using namespace selkora;
using namespace std::chrono_literals;

namespace {

// Fails the test rather than hanging it when a read never returns.
std::string finished(std::future<std::string>& read) {
    if (read.wait_for(5s) != std::future_status::ready)
        ADD_FAILURE() << "the read did not return";
    return read.get();
}

class SerialInterfaceTest : public ::testing::Test {
protected:
    // Opens with only the port and a timeout; every other setting keeps its default.
    void open(double timeout) { port.open({{"port", pty.device()}, {"timeout", timeout}}); }

    // Declared before port, so the port is destroyed and closed before the pty pair.
    PtyPair pty;
    SerialInterface port;
};

TEST(SerialInterfaceOpen, RefusesAMissingPortBeforeTouchingAnyDevice) {
    // A missing key, a null port and an empty string are all refused before any device is opened;
    // the port stays closed and keeps the bare name "com".
    for (const Map& parameters : {Map{}, Map{{"port", nullptr}}, Map{{"port", ""}}}) {
        SerialInterface port;
        try {
            port.open(parameters);
            FAIL() << "opened without a port";
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), "SerialInterface requires a port.");
        }
        EXPECT_FALSE(port.is_open());
        EXPECT_EQ(port.name(), "com");
    }
}

TEST(SerialInterfaceOpen, MissingDeviceNamesThePortAndTheReason) {
    SerialInterface port;
    try {
        port.open({{"port", "/dev/selkora-missing"}});
        FAIL() << "opened a missing device";
    } catch (const InterfaceException& error) {
        // The message gives the connect failure on its first line and the system's reason on the
        // second.
        EXPECT_EQ(std::string(error.what()),
                  "Unable to connect port /dev/selkora-missing.\n"
                  "Could not open port /dev/selkora-missing: No such file or directory");
    }
    EXPECT_FALSE(port.is_open());
}

TEST(SerialInterfaceOpen, RefusesSettingsALineCannotTake) {
    PtyPair pty;
    // Each case adds one unacceptable value to otherwise valid parameters, and each must be
    // refused with the port left closed.
    const std::vector<std::pair<std::string, Value>> cases = {
        {"parity", "X"},     {"parity", "EO"}, {"bytesize", 9},      {"stopbits", 3},
        {"baudrate", 12345}, {"timeout", -1},  {"baudrate", "fast"},
    };
    for (const auto& [key, value] : cases) {
        SerialInterface port;
        Map parameters{{"port", pty.device()}};
        parameters[key] = value;
        EXPECT_THROW(port.open(parameters), ValueError) << key << " " << value.to_text();
        EXPECT_FALSE(port.is_open());
    }
}

TEST(SerialSettings, MapToTheLineFlags) {
    struct Case {
        Map settings;
        speed_t speed;
        tcflag_t size;
        tcflag_t parity; // PARENB | PARODD | CMSPAR as set
        bool two_stop_bits;
    };
    // With no settings the line is 19200 baud, 8 bits, no parity and one stop bit. A 1.5 stop-bit
    // setting gives CSTOPB, mark parity gives PARENB|PARODD|CMSPAR, and space parity gives
    // PARENB|CMSPAR.
    const std::vector<Case> cases = {
        {{}, B19200, CS8, 0, false},
        {{{"baudrate", 9600}, {"bytesize", 7}, {"parity", "E"}, {"stopbits", 2}},
         B9600,
         CS7,
         PARENB,
         true},
        {{{"baudrate", 115200}, {"parity", "O"}, {"stopbits", 1.5}},
         B115200,
         CS8,
         PARENB | PARODD,
         true},
        {{{"bytesize", 5}, {"parity", "M"}}, B19200, CS5, PARENB | PARODD | CMSPAR, false},
        {{{"bytesize", 6}, {"parity", "S"}}, B19200, CS6, PARENB | CMSPAR, false},
    };
    termios cooked{};
    cooked.c_lflag = ICANON | ECHO;
    cooked.c_iflag = IXON | IXOFF;
    // The starting termios has flow control, canonical mode, echo, odd parity and two stop bits
    // set, so the zero expectations show that line_settings clears them.
    cooked.c_cflag = CRTSCTS | CS8 | PARENB | PARODD | CSTOPB;
    for (const Case& c : cases) {
        Map parameters = c.settings;
        // parse_serial_settings requires a port name, but no device is opened here.
        parameters["port"] = "/dev/ttyS0";
        const termios tio = line_settings(parse_serial_settings(parameters), cooked);
        EXPECT_EQ(::cfgetospeed(&tio), c.speed);
        EXPECT_EQ(::cfgetispeed(&tio), c.speed);
        EXPECT_EQ(tio.c_cflag & CSIZE, c.size);
        EXPECT_EQ(tio.c_cflag & (PARENB | PARODD | CMSPAR), c.parity);
        EXPECT_EQ((tio.c_cflag & CSTOPB) != 0, c.two_stop_bits);
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u);
        EXPECT_EQ(tio.c_iflag & (IXON | IXOFF), 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
    }
}

// A pseudo-terminal keeps the speed and stop bits it is given (it forces eight data bits and no
// parity), which shows that open applies the settings to the port.
TEST(SerialInterfaceOpen, AppliesTheSettingsToThePort) {
    PtyPair pty;
    SerialInterface port;
    port.open({{"port", pty.device()}, {"baudrate", 9600}, {"stopbits", 2}});
    termios tio{};
    ASSERT_EQ(::tcgetattr(pty.device_fd(), &tio), 0);
    EXPECT_EQ(::cfgetospeed(&tio), B9600);
    EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
}

TEST_F(SerialInterfaceTest, NamesThePortWhileOpenAndReopensAfterClose) {
    port.open({{"port", pty.device()}});
    EXPECT_TRUE(port.is_open());
    EXPECT_EQ(port.name(), "com:" + pty.device());
    // The default timeout is 2 s; while open the name carries the device path.
    EXPECT_EQ(port.timeout(), 2.0);
    port.close();
    EXPECT_FALSE(port.is_open());
    EXPECT_EQ(port.name(), "com");
    open(0.1);
    pty.send("again");
    EXPECT_EQ(port.read(), "again");
}

// A port already opened by one SerialInterface is refused to a second with the "in use" message.
TEST_F(SerialInterfaceTest, ASecondProgramCannotOpenAnOpenPort) {
    open(0.1);
    SerialInterface second;
    try {
        second.open({{"port", pty.device()}});
        FAIL() << "opened a port in use";
    } catch (const InterfaceException& error) {
        EXPECT_EQ(std::string(error.what()), "Unable to connect port " + pty.device() + ".\nPort " +
                                                 pty.device() + " is in use by another program.");
    }
}

TEST_F(SerialInterfaceTest, IdleReadReturnsNothingAfterTheTimeout) {
    open(0.1);
    // With nothing waiting, both read forms return empty after the 0.1 s timeout.
    EXPECT_EQ(port.read(), "");
    EXPECT_EQ(port.read(4), "");
}

TEST_F(SerialInterfaceTest, ReadReturnsTheWaitingBytesWithoutWaitingForTheTimeout) {
    // With a 60 s timeout, the read must return the waiting bytes at once, well within
    // finished()'s 5 s.
    open(60);
    pty.send("0123456789");
    auto read = std::async(std::launch::async, [&] { return port.read(); });
    EXPECT_EQ(finished(read), "0123456789");
}

TEST_F(SerialInterfaceTest, ReadOfASizeGathersChunksUntilTheCountOrTheTimeout) {
    open(60);
    pty.send("abc");
    auto read = std::async(std::launch::async, [&] { return port.read(6); });
    std::this_thread::sleep_for(50ms);
    pty.send("defgh");
    // read(6) joins "abc" with the first three bytes of the second send; "gh" stays for the next
    // read, which returns it after the 0.1 s timeout.
    EXPECT_EQ(finished(read), "abcdef");
    port.set_timeout(0.1);
    EXPECT_EQ(port.read(4), "gh");
}

TEST_F(SerialInterfaceTest, StopReleasesAPendingReadAndEveryReadUntilClose) {
    // A null timeout means a read waits without limit, until stop() releases it.
    port.open({{"port", pty.device()}, {"timeout", nullptr}});
    EXPECT_EQ(port.timeout(), std::nullopt);
    auto read = std::async(std::launch::async, [&] { return port.read(); });
    std::this_thread::sleep_for(50ms);
    port.stop();
    EXPECT_EQ(finished(read), "");
    pty.send("late");
    // Even with "late" waiting, a stopped port returns empty reads until it is closed.
    auto again = std::async(std::launch::async, [&] { return port.read(); });
    EXPECT_EQ(finished(again), "") << "a stopped port is being closed: no read may block it";
    port.close();
    open(1);
    // Closing and reopening clears the stop, and the bytes left in the pseudo-terminal are read.
    EXPECT_EQ(port.read(), "late") << "a reopened port must not stay stopped";
}

TEST_F(SerialInterfaceTest, ReadUntilStopsAfterTheExpectedSequenceTheSizeOrTheTimeout) {
    struct Case {
        std::string sent;
        std::string expected;
        std::optional<std::size_t> size;
        std::string first, rest;
    };
    // read_until returns up to and including the first occurrence of the sequence, at most `size`
    // bytes, or whatever arrived before the 0.2 s timeout. In the last case it stops at the
    // leading "S>". Each follow-up read asks for one byte more than the expected rest, so any
    // extra byte would show.
    const std::vector<Case> cases = {
        {"line1\nline2\n", "\n", std::nullopt, "line1\n", "line2\n"},
        {"a\rb\r\nc", "\r\n", std::nullopt, "a\rb\r\n", "c"},
        {"abcdef\n", "\n", 3, "abc", "def\n"},
        {"partial", "\n", std::nullopt, "partial", ""},
        {"S>dir\r\nS>", "S>", std::nullopt, "S>", "dir\r\nS>"},
    };
    open(0.2);
    for (const Case& c : cases) {
        pty.send(c.sent);
        EXPECT_EQ(port.read_until(c.expected, c.size), c.first) << c.sent;
        EXPECT_EQ(port.read(c.rest.size() + 1), c.rest) << c.sent;
    }
}

TEST_F(SerialInterfaceTest, InitDiscardsWhatArrivedBeforeIt) {
    open(0.1);
    pty.send("stale bytes");
    // init discards the bytes already waiting, so only later data is read.
    port.init();
    EXPECT_EQ(port.read(), "");
    pty.send("fresh");
    EXPECT_EQ(port.read(), "fresh");
}

TEST_F(SerialInterfaceTest, WriteReachesTheInstrument) {
    open(0.1);
    // write returns the number of bytes written.
    EXPECT_EQ(port.write("$get\r\n"), 6u);
    EXPECT_EQ(pty.receive(6), "$get\r\n");
}

TEST_F(SerialInterfaceTest, ALostDeviceIsAnInterfaceException) {
    open(1);
    // Closing the controller side makes the next read fail with InterfaceException.
    pty.hang_up();
    EXPECT_THROW(port.read(), InterfaceException);
}

TEST_F(SerialInterfaceTest, TimeoutIsWritable) {
    open(0.5);
    // A null timeout is accepted; a negative one raises ValueError.
    port.set_timeout(std::nullopt);
    EXPECT_EQ(port.timeout(), std::nullopt);
    port.set_timeout(0.25);
    EXPECT_EQ(port.timeout(), 0.25);
    EXPECT_THROW(port.set_timeout(-1.0), ValueError);
}

} // namespace
