#pragma once
// Products rows shared on the ship's network: every row written to the products log also goes
// out as one UDP datagram, the instrument's model and serial number and a comma before the
// line, so that a ship's data system or a display takes it as it takes other feeds.
//
// Forwarding never holds up logging. The writer only copies the row into a bounded queue; a
// sender thread empties it with non-blocking sends. A row that finds the queue full, a host
// that did not resolve and a send the network refuses each count as one failure, and each run
// of failures is logged once, when it begins and when it ends.
#include <spdlog/logger.h>

#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace selkora {

class ProductsForwarder {
public:
    // Rows that may wait for the sender; more are dropped (and counted).
    static constexpr std::size_t QUEUE_LENGTH = 4096;
    // Successful sends in a row that end a run of failures. More than one: a port nobody
    // listens on refuses every other datagram, the one after an ICMP reply.
    static constexpr int RECOVERY_SENDS = 10;

    struct Address {
        std::string host, port;
    };
    // "HOST:PORT" with a host name, an IPv4 address or a bracketed IPv6 address ("[::1]:5005")
    // and a port from 1 to 65535. ValueError naming the text otherwise.
    static Address parse_address(const std::string& text);

    // Resolves the host now, once; a host that does not resolve is logged, and every row then
    // counts as a failure. `prefix` goes before each line (model and serial number, a comma).
    // ValueError when `address` is not HOST:PORT.
    ProductsForwarder(const std::string& address, std::string prefix);
    // Sends the rows still waiting, then ends the sender.
    ~ProductsForwarder();
    ProductsForwarder(const ProductsForwarder&) = delete;
    ProductsForwarder& operator=(const ProductsForwarder&) = delete;

    // Queues one products line (as written to the file, line feed included). Never waits for
    // the network.
    void forward(std::string_view line);

    const std::string& address() const { return address_; }
    long long failures() const { return failures_; }

private:
    void open_socket(const Address& address);
    void run();
    // Sends the first `count` datagrams of the batch; `errors_` holds each one's errno (0: sent).
    void send_batch(std::size_t count);
    // Counts and logs one outcome; called with `mutex_` held.
    void note_outcome_locked(bool ok, std::string_view reason);

    const std::string address_;
    const std::string prefix_;
    std::shared_ptr<spdlog::logger> log_;
    int fd_ = -1;
    std::string unresolved_reason_;

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::string> queue_; // a ring of QUEUE_LENGTH reused slots
    std::size_t head_ = 0, count_ = 0;
    bool sender_waiting_ = false;
    bool stopping_ = false;
    bool failing_ = false;
    int successes_since_failure_ = 0;
    long long failures_in_run_ = 0;
    std::atomic<long long> failures_{0};

    // The sender's own: slots swapped with the ring's, and what one sendmmsg call takes.
    std::vector<std::string> batch_;
    std::vector<iovec> parts_;
    std::vector<mmsghdr> messages_;
    std::vector<int> errors_;
    std::thread sender_;
};

} // namespace selkora
