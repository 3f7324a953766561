/*
 * Tests Spy<T>, which wraps an interface kind and mirrors the data passing through it onto an
 * InterfaceSignals object. ScriptedInterface supplies canned read chunks and records writes, and
 * Monitor collects the emitted signals. Without echo, only non-empty reads are mirrored. With
 * echo, a write is emitted before it reaches the wrapped interface. Clearing spy_enabled silences
 * both. A spying SerialInterface keeps its type and mirrors read_until.
 */
#include "instruments/interfaces/spy_interface.h"

#include "instruments/interfaces/serial_interface.h"
#include "pty_pair.h"

#include <gtest/gtest.h>

#include <deque>

using namespace selkora;

namespace {

// A kind that hands out scripted chunks and records what is written.
class ScriptedInterface : public Interface {
public:
    bool is_open() const override { return true; }
    std::optional<double> timeout() const override { return 1.0; }
    std::string name() const override { return "scripted"; }
    void open(const Map&) override {}
    // Pops one scripted chunk per call; an exhausted script yields "" rather than failing.
    std::string read(std::optional<std::size_t>) override {
        std::string chunk = chunks.empty() ? "" : chunks.front();
        if (!chunks.empty())
            chunks.pop_front();
        return chunk;
    }
    std::size_t write(std::string_view data) override {
        written.emplace_back(data);
        return data.size();
    }

    std::deque<std::string> chunks;
    std::vector<std::string> written;
};

// Collects what a spy emits; direct connections deliver on the emitting thread.
struct Monitor {
    // The lambdas capture this, so the Monitor must stay at the same address while the signals can
    // fire.
    explicit Monitor(InterfaceSignals& spy_signals) {
        QObject::connect(&spy_signals, &InterfaceSignals::read,
                         [this](const QByteArray& data) { reads.push_back(data.toStdString()); });
        QObject::connect(&spy_signals, &InterfaceSignals::write,
                         [this](const QByteArray& data) { writes.push_back(data.toStdString()); });
    }
    std::vector<std::string> reads, writes;
};

TEST(Spy, WithoutEchoMirrorsEveryNonEmptyReadAndNoWrite) {
    InterfaceSignals monitor_signals;
    Monitor monitor(monitor_signals);
    Spy<ScriptedInterface> spy(monitor_signals, false);
    // The empty middle chunk checks that empty reads are not emitted; the NUL and 0xff bytes check
    // binary data survives the QByteArray round trip.
    spy.chunks = {"abc", "", std::string("\0\xff", 2)};
    EXPECT_EQ(spy.read(), "abc");
    EXPECT_EQ(spy.read(), "");
    EXPECT_EQ(spy.read(), std::string("\0\xff", 2));
    EXPECT_EQ(spy.write("cmd\r"), 4u);
    EXPECT_EQ(monitor.reads, (std::vector<std::string>{"abc", std::string("\0\xff", 2)}));
    EXPECT_TRUE(monitor.writes.empty());
    EXPECT_EQ(spy.written, std::vector<std::string>{"cmd\r"});
}

TEST(Spy, EchoShowsAWriteBeforeItLeavesAndTheSwitchSilencesBoth) {
    InterfaceSignals monitor_signals;
    Spy<ScriptedInterface> spy(monitor_signals);
    std::vector<std::size_t> written_when_shown;
    // Connected before the Monitor; it records how many writes the wrapped interface had seen when
    // the signal fired.
    QObject::connect(&monitor_signals, &InterfaceSignals::write,
                     [&](const QByteArray&) { written_when_shown.push_back(spy.written.size()); });
    Monitor monitor(monitor_signals);
    spy.write("first");
    spy.spy_enabled = false;
    spy.chunks = {"quiet"};
    spy.write("second");
    EXPECT_EQ(spy.read(), "quiet");
    // A count of 0 proves "first" was shown before it was written, and a single entry proves
    // "second" was not shown.
    EXPECT_EQ(written_when_shown, std::vector<std::size_t>{0});
    EXPECT_EQ(monitor.writes, std::vector<std::string>{"first"});
    EXPECT_TRUE(monitor.reads.empty());
}

TEST(Spy, ASpyingSerialPortIsASerialPortAndMirrorsReadUntil) {
    PtyPair pty;
    InterfaceSignals monitor_signals;
    Monitor monitor(monitor_signals);
    std::unique_ptr<Interface> interface =
        std::make_unique<Spy<SerialInterface>>(monitor_signals, false);
    auto* serial = dynamic_cast<SerialInterface*>(interface.get());
    ASSERT_NE(serial, nullptr);
    auto* spying = dynamic_cast<Spying*>(interface.get());
    ASSERT_NE(spying, nullptr);
    EXPECT_EQ(&spying->interface_signals(), &monitor_signals);
    // The pty pair provides a real device path; the 0.2 s time-out bounds the final read.
    serial->open({{"port", pty.device()}, {"timeout", 0.2}});
    pty.send("S>help\r\nrest");
    // read_until stops after the delimiter and leaves "rest" for the next read.
    EXPECT_EQ(serial->read_until("\r\n"), "S>help\r\n");
    EXPECT_EQ(interface->read(), "rest");
    // Both reads are mirrored, the one through read_until as well as the plain read.
    EXPECT_EQ(monitor.reads, (std::vector<std::string>{"S>help\r\n", "rest"}));
}

} // namespace
