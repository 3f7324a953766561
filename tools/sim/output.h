#pragma once
// Where the simulator sends its bytes: a pseudo-terminal (the logger opens the other end
// through a symbolic link) or UDP datagrams to a host and port.
#include <atomic>
#include <memory>
#include <string>
#include <string_view>

namespace selkora::sim {

class Output {
public:
    virtual ~Output() = default;
    // Once `stop` is set, a send that cannot go on (nobody reads the terminal) gives up and
    // drops the rest, so that the program ends whatever it was doing.
    void stop_when(const std::atomic<bool>& stop) { stop_ = &stop; }
    virtual void send(std::string_view bytes) = 0;
    // What the other end wrote, waiting at most `timeout` seconds; empty when nothing came.
    // UDP is one-way: it only waits.
    virtual std::string receive(double timeout) = 0;

protected:
    bool stopping() const { return stop_ && *stop_; }

private:
    const std::atomic<bool>* stop_ = nullptr;
};

// Creates a pseudo-terminal in raw mode and the link LINK to the end a logger opens; the link
// is removed when the output goes away.
std::unique_ptr<Output> make_pty_output(const std::string& link);
// HOST:PORT, an IPv4 address or "localhost".
std::unique_ptr<Output> make_udp_output(const std::string& host_port);

} // namespace selkora::sim
