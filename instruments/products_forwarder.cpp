#include "instruments/products_forwarder.h"

#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"

#include <netdb.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace selkora {

namespace {

// Datagrams handed to the kernel in one call.
constexpr std::size_t BATCH_LENGTH = 64;

ValueError bad_address(const std::string& text) {
    return ValueError("Invalid forwarding address '" + text +
                      "': expected HOST:PORT, such as 192.168.1.20:5005 or [fd00::20]:5005.");
}

} // namespace

ProductsForwarder::Address ProductsForwarder::parse_address(const std::string& text) {
    Address address;
    std::string port;
    if (text.starts_with('[')) {
        const auto close = text.find("]:");
        if (close == std::string::npos)
            throw bad_address(text);
        address.host = text.substr(1, close - 1);
        address.port = text.substr(close + 2);
    } else {
        const auto colon = text.rfind(':');
        // More than one colon: an IPv6 address, whose port needs brackets to be told apart.
        if (colon == std::string::npos || text.find(':') != colon)
            throw bad_address(text);
        address.host = text.substr(0, colon);
        address.port = text.substr(colon + 1);
    }
    const auto number = parse_int(address.port);
    if (address.host.empty() || !number || *number < 1 || *number > 65535 ||
        address.port.find_first_not_of("0123456789") != std::string::npos)
        throw bad_address(text);
    return address;
}

ProductsForwarder::ProductsForwarder(const std::string& address, std::string prefix)
    : address_(address), prefix_(std::move(prefix)), log_(diag::get("ProductsForwarder")) {
    open_socket(parse_address(address));
    if (fd_ < 0) {
        // One run of failures from now on: each row will count, the reason is told once.
        failing_ = true;
        log_->warn("Unable to forward products to {}: {}", address_, unresolved_reason_);
        return;
    }
    queue_.resize(QUEUE_LENGTH);
    batch_.resize(BATCH_LENGTH);
    parts_.resize(BATCH_LENGTH);
    messages_.resize(BATCH_LENGTH);
    log_->info("Forwarding products to {}", address_);
    sender_ = std::thread([this] { run(); });
    pthread_setname_np(sender_.native_handle(), "forward");
}

ProductsForwarder::~ProductsForwarder() {
    if (sender_.joinable()) {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        sender_.join();
    }
    if (fd_ >= 0)
        ::close(fd_);
}

// The first address of the host that takes a connected datagram socket: connecting fixes the
// destination once and lets the kernel report a refused port on the next send.
void ProductsForwarder::open_socket(const Address& address) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (const int error =
            ::getaddrinfo(address.host.c_str(), address.port.c_str(), &hints, &found)) {
        unresolved_reason_ = "cannot resolve " + address.host + ": " + ::gai_strerror(error);
        return;
    }
    unresolved_reason_ = "no address of " + address.host + " takes a socket";
    for (const addrinfo* a = found; a && fd_ < 0; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0)
            continue;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) == 0) {
            fd_ = fd;
        } else {
            unresolved_reason_ =
                std::string("cannot reach ") + address.host + ": " + std::strerror(errno);
            ::close(fd);
        }
    }
    ::freeaddrinfo(found);
}

void ProductsForwarder::forward(std::string_view line) {
    std::unique_lock lock(mutex_);
    if (fd_ < 0) {
        note_outcome_locked(false, unresolved_reason_);
        return;
    }
    if (count_ == QUEUE_LENGTH) {
        note_outcome_locked(false, "the network is slower than the rows: rows dropped");
        return;
    }
    std::string& slot = queue_[(head_ + count_) % QUEUE_LENGTH];
    slot.assign(prefix_);
    slot.append(line);
    ++count_;
    // Only a sleeping sender needs the (costly) wake-up; a busy one finds the row by itself.
    const bool wake = sender_waiting_;
    lock.unlock();
    if (wake)
        wake_.notify_one();
}

void ProductsForwarder::run() {
    std::unique_lock lock(mutex_);
    while (true) {
        sender_waiting_ = true;
        wake_.wait(lock, [this] { return count_ > 0 || stopping_; });
        sender_waiting_ = false;
        if (count_ == 0)
            return; // stopping, and nothing left to send
        const std::size_t n = std::min(count_, BATCH_LENGTH);
        for (std::size_t i = 0; i < n; ++i)
            batch_[i].swap(queue_[(head_ + i) % QUEUE_LENGTH]);
        head_ = (head_ + n) % QUEUE_LENGTH;
        count_ -= n;
        lock.unlock();
        send_batch(n);
        lock.lock();
        for (std::size_t i = 0; i < n; ++i)
            note_outcome_locked(errors_[i] == 0, errors_[i] ? std::strerror(errors_[i]) : "");
    }
}

void ProductsForwarder::send_batch(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        parts_[i] = {batch_[i].data(), batch_[i].size()};
        messages_[i] = {};
        messages_[i].msg_hdr.msg_iov = &parts_[i];
        messages_[i].msg_hdr.msg_iovlen = 1;
    }
    errors_.assign(count, 0);
    std::size_t done = 0;
    while (done < count) {
        const int sent = ::sendmmsg(fd_, messages_.data() + done,
                                    static_cast<unsigned>(count - done), MSG_DONTWAIT);
        if (sent > 0) {
            done += static_cast<std::size_t>(sent);
        } else {
            // The first datagram of the rest failed (refused, no route, buffer full): it is
            // counted and the next ones are tried, so one bad moment costs one row.
            errors_[done++] = errno;
        }
    }
}

void ProductsForwarder::note_outcome_locked(bool ok, std::string_view reason) {
    if (!ok) {
        ++failures_;
        ++failures_in_run_;
        successes_since_failure_ = 0;
        if (!failing_) {
            failing_ = true;
            log_->warn("Unable to forward products to {}: {}", address_, reason);
        }
        return;
    }
    if (failing_ && ++successes_since_failure_ >= RECOVERY_SENDS) {
        log_->info("Forwarding products to {} again, after {} rows not sent", address_,
                   failures_in_run_);
        failing_ = false;
        failures_in_run_ = 0;
    }
}

} // namespace selkora
