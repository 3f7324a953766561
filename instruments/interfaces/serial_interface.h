#pragma once
// A serial port on termios. Reads and writes wait in poll beside a wake-up descriptor, so `stop`
// on the GUI thread releases a read pending on the reader thread at once.
#include "instruments/interfaces/interface.h"
#include "instruments/interfaces/wake_up.h"

#include <atomic>
#include <shared_mutex>

namespace selkora {

class SerialInterface : public Interface {
public:
    SerialInterface() = default;
    ~SerialInterface() override;

    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override;
    // The Corvex driver clears the time-out to block while it downloads a file.
    void set_timeout(std::optional<double> seconds) override;
    std::string name() const override;

    // port (the device name, required), baudrate = 19200, bytesize = 8, parity = "N",
    // stopbits = 1, timeout = 2 (seconds; null blocks). The port is locked against a second
    // program opening it.
    void open(const Map& parameters) override;
    // Discards whatever the port holds in both directions.
    void init() override;
    void stop() override;
    void close() override;
    // `size` bytes; without a size, the bytes waiting, or one byte when none is waiting. Returns
    // early when the count is reached, otherwise after the time-out with what came.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    // Reads until `expected` (included in the result), `size` bytes or the time-out.
    virtual std::string read_until(std::string_view expected = "\n",
                                   std::optional<std::size_t> size = std::nullopt);
    std::size_t write(std::string_view data) override;

private:
    void require_open() const;
    std::size_t bytes_waiting() const;
    // Reads up to `limit` bytes, stopping after `expected` when it is not empty.
    std::string collect(std::size_t limit, std::string_view expected);

    // Reads and writes hold it shared; open and close hold it alone, so the port is never
    // closed under an operation of another thread.
    mutable std::shared_mutex mutex_;
    int fd_ = -1;
    std::string port_;
    std::atomic<bool> open_{false};
    std::atomic<double> timeout_{2.0}; // seconds; negative blocks
    WakeUp wake_;
};

} // namespace selkora
