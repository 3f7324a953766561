// Products rows forwarded as UDP datagrams, with real sockets on the loopback addresses: what
// arrives equals what the products file holds, and a peer that refuses or a host that does not
// resolve costs nothing of the log files.
#include "instruments/instrument.h"
#include "instruments/products_forwarder.h"

#include "common/errors.h"
#include "loopback_udp.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <sys/socket.h>

#include <algorithm>
#include <sstream>

using namespace selkora;
namespace fs = std::filesystem;

namespace {

// Packet i is stamped T0 + i × 0.1 s, so the 200 packets span 19.9 s.
constexpr double T0 = 1710495005.0; // 2024-03-15 09:30:05 UTC
constexpr int ROWS = 200;

// A generic instrument with two comma-separated columns, an int count and a float temperature,
// which logs raw and products files and forwards to udp_forward.
Map generic_cfg(const fs::path& log_path, const std::string& udp_forward) {
    return Map{{"model", "GEN"},
               {"serial_number", "001"},
               {"module", "generic"},
               {"separator", Bytes{","}},
               {"terminator", Bytes{"\r\n"}},
               {"log_path", log_path.string()},
               {"log_raw", true},
               {"log_products", true},
               {"variable_columns", List{0, 1}},
               {"variable_types", List{"int", "float"}},
               {"variable_names", List{"count", "temp"}},
               {"variable_units", List{"1", "degC"}},
               {"variable_precision", List{"%d", "%.2f"}},
               {"udp_forward", udp_forward}};
}

// A socket bound to a free port on ::1, when the machine has IPv6 loopback.
struct Ipv6Socket {
    // Initialised before the constructor body runs; if the socket or bind fails, port stays 0,
    // which the IPv6 test takes as the sign to skip.
    int fd = ::socket(AF_INET6, SOCK_DGRAM, 0);
    int port = 0;
    Ipv6Socket() {
        sockaddr_in6 address{};
        address.sin6_family = AF_INET6;
        address.sin6_addr = in6addr_loopback;
        if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            return;
        // Binding to port 0 lets the system pick a free port; getsockname reads back which one.
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin6_port);
    }
    ~Ipv6Socket() {
        if (fd >= 0)
            ::close(fd);
    }
    // Waits at most 10 s for one datagram and returns it whole; a time-out or error returns an
    // empty string, which fails the comparison in the caller.
    std::string receive() const {
        timeval wait{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
    }
};

std::vector<std::string> lines_of_file(const fs::path& file) {
    std::vector<std::string> lines;
    std::istringstream in(read_all(file));
    // getline strips the newline, and it is added back so each line compares equal to a datagram
    // that carries it.
    for (std::string line; std::getline(in, line);)
        lines.push_back(line + "\n");
    return lines;
}

class ProductsForwarding : public ::testing::Test {
protected:
    TempDir dir;
    InstrumentSignals signal_set;

    // Logs ROWS packets with `udp_forward` set, stops logging, and returns the products
    // records as the file holds them.
    std::vector<std::string> log_rows(const std::string& udp_forward,
                                      std::optional<long long>* failures = nullptr) {
        const Map cfg = generic_cfg(dir.path() / "logs", udp_forward);
        // The instrument lives only in this call, so all forwarding has been tried by log_stop
        // before failures are read.
        Instrument instrument("u1", cfg, signal_set);
        instrument.setup(cfg);
        instrument.log_start();
        for (int i = 0; i < ROWS; ++i)
            instrument.data_received(std::to_string(i) + "," + std::to_string(i * 0.25) + "\r\n",
                                     T0 + i * 0.1);
        instrument.log_stop();
        if (failures)
            *failures = instrument.forward_failures();
        const auto files = [&] {
            std::vector<fs::path> found;
            for (const auto& entry : fs::directory_iterator(dir.path() / "logs"))
                if (entry.path().extension() == ".csv")
                    found.push_back(entry.path());
            return found;
        }();
        EXPECT_EQ(files.size(), 1u);
        auto lines = files.empty() ? std::vector<std::string>() : lines_of_file(files[0]);
        lines.erase(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, lines.size()));
        return lines;
    }
};

} // namespace

TEST(ProductsForwarderAddress, TakesHostAndPortAndRefusesTheRest) {
    using Address = ProductsForwarder::Address;
    const std::pair<const char*, Address> good[] = {
        {"127.0.0.1:5005", {"127.0.0.1", "5005"}},
        {"datasystem.ship:1", {"datasystem.ship", "1"}},
        {"[::1]:65535", {"::1", "65535"}},
        {"[fd00::20]:5005", {"fd00::20", "5005"}},
    };
    for (const auto& [text, expected] : good) {
        const Address a = ProductsForwarder::parse_address(text);
        EXPECT_EQ(a.host, expected.host) << text;
        EXPECT_EQ(a.port, expected.port) << text;
    }
    // Refused forms: a missing host or port, port 0 or above 65535, non-digits or a sign in the
    // port, and an IPv6 address that is not bracketed or has no port after its bracket.
    for (const char* bad : {"", "host", "host:", ":5005", "host:0", "host:65536", "host:50a",
                            "host:-1", "::1:5005", "[::1]5005", "[::1]", "host:+5"})
        EXPECT_THROW(ProductsForwarder::parse_address(bad), ValueError) << bad;
}

TEST_F(ProductsForwarding, EveryRowWrittenArrivesAsOneDatagramAfterModelAndSerial) {
    loopback::BoundSocket receiver;
    std::optional<long long> failures;
    const auto rows = log_rows("127.0.0.1:" + std::to_string(receiver.port), &failures);
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(ROWS));
    for (const auto& row : rows)
        ASSERT_EQ(receiver.receive(), "GEN001," + row);
    // Zero failures when a receiver is bound.
    EXPECT_EQ(failures, 0);
}

TEST_F(ProductsForwarding, ReachesAnIpv6Peer) {
    Ipv6Socket receiver;
    // Skips rather than fails when the machine cannot bind an IPv6 loopback socket.
    if (receiver.port == 0)
        GTEST_SKIP() << "no IPv6 loopback on this machine";
    const auto rows = log_rows("[::1]:" + std::to_string(receiver.port));
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(ROWS));
    for (const auto& row : rows)
        ASSERT_EQ(receiver.receive(), "GEN001," + row);
}

TEST_F(ProductsForwarding, APeerThatRefusesOrAHostThatDoesNotResolveLeavesTheLogsWhole) {
    // Nothing listens on the first; the reserved .invalid domain never resolves.
    const std::string refusing = "127.0.0.1:" + std::to_string(loopback::free_udp_port());
    for (const std::string& address : {refusing, std::string("ship-data.invalid:5005")}) {
        // The logs directory is removed between addresses, so each pass finds exactly one products
        // file.
        fs::remove_all(dir.path() / "logs");
        std::optional<long long> failures;
        const auto rows = log_rows(address, &failures);
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(ROWS)) << address;
        // The first 24 characters are the time field and its comma, as in "yyyy/mm/dd
        // HH:MM:SS.fff,", so what remains is the last row's values.
        EXPECT_EQ(rows.back().substr(24), "199,49.75\n") << address;
        ASSERT_TRUE(failures.has_value()) << address;
        // A refused send is only known once the sender got to it; a host that did not resolve
        // fails every row at once.
        if (address != refusing) {
            // Only the address that does not resolve checks the count: all ROWS rows fail.
            EXPECT_EQ(*failures, ROWS) << address;
        }
    }
}

TEST_F(ProductsForwarding, AnEntryWithAMalformedAddressIsRefusedAndAnEmptyOneIsOff) {
    // An address with no port is refused by setup with ValueError.
    const Map bad = generic_cfg(dir.path(), "ship-data");
    Instrument refused("u1", bad, signal_set);
    EXPECT_THROW(refused.setup(bad), ValueError);

    const Map off = generic_cfg(dir.path(), "");
    Instrument instrument("u2", off, signal_set);
    instrument.setup(off);
    // An empty address turns forwarding off, and the failure count is then absent rather than
    // zero.
    EXPECT_EQ(instrument.forward_failures(), std::nullopt);
    instrument.set_udp_forward("127.0.0.1:5005");
    EXPECT_EQ(instrument.udp_forward(), "127.0.0.1:5005");
    // Setting an address at run time turns forwarding on with a count of zero, and setting an
    // empty one turns it off again.
    EXPECT_EQ(instrument.forward_failures(), 0);
    instrument.set_udp_forward("");
    EXPECT_EQ(instrument.udp_forward(), "");
}
