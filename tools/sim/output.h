#pragma once
// Where the simulator sends its bytes: a pseudo-terminal (the logger opens the other end
// through a symbolic link) or UDP datagrams to a host and port.
#include <memory>
#include <string>
#include <string_view>

namespace selkora::sim {

class Output {
public:
    virtual ~Output() = default;
    virtual void send(std::string_view bytes) = 0;
    // What the other end wrote, waiting at most `timeout` seconds; empty when nothing came.
    // UDP is one-way: it only waits.
    virtual std::string receive(double timeout) = 0;
};

// Creates a pseudo-terminal in raw mode and the link LINK to the end a logger opens; the link
// is removed when the output goes away.
std::unique_ptr<Output> make_pty_output(const std::string& link);
// HOST:PORT, an IPv4 address or "localhost".
std::unique_ptr<Output> make_udp_output(const std::string& host_port);

} // namespace selkora::sim
