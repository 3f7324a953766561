/*
 * Simulates a polled Modbus RTU quantum sensor: it never streams, and received() collects incoming
 * bytes, finds 8-byte requests by their CRC, and passes the ones addressed to it to answer().
 * answer() builds a read-holding-registers reply from register_block(), or an exception reply, and
 * appends a CRC, which it can deliberately spoil. replies_ counts every reply sent. It drives both
 * the PAR value and the --count limit.
 */
#include "apogee_profile.h"

#include "codecs/modbus/modbus_protocol.h"

#include <array>
#include <bit>
#include <cmath>

namespace selkora::sim {
namespace {

constexpr std::size_t REQUEST_LENGTH = 8;
constexpr unsigned REGISTERS = 42;

class ApogeeProfile final : public Profile {
public:
    ApogeeProfile(std::uint8_t address, std::uint64_t corrupt_every,
                  std::optional<std::uint64_t> count)
        : address_(address), corrupt_every_(corrupt_every), count_(count) {}

    double default_rate() const override { return 1.0; }
    // Polled only: it never speaks first.
    bool streaming() const override { return false; }
    // Never called for data, since streaming() is false; replies come only from received().
    std::string packet(std::uint64_t, std::mt19937_64&) override { return {}; }

    void received(std::string_view bytes, Line& line) override {
        pending_ += bytes;
        // Bytes wait in pending_ across calls until a whole 8-byte request is present.
        while (pending_.size() >= REQUEST_LENGTH) {
            const std::string request = pending_.substr(0, REQUEST_LENGTH);
            if (!crc_ok(request)) {
                // Not a frame boundary (or a spoiled request): look one byte further.
                pending_.erase(0, 1);
                continue;
            }
            // A valid request is consumed even when it is for another address or the --count limit
            // is reached, so it gets no reply but does not stall the buffer.
            pending_.erase(0, REQUEST_LENGTH);
            if (static_cast<std::uint8_t>(request[0]) == address_ &&
                (!count_ || replies_ < *count_))
                line.send(answer(request));
        }
    }

private:
    static bool crc_ok(std::string_view frame) {
        // The CRC covers every byte except the last two, which carry it low byte first.
        const std::uint16_t crc = modbus::crc16(frame.substr(0, frame.size() - 2));
        return static_cast<std::uint8_t>(frame[frame.size() - 2]) == (crc & 0xFF) &&
               static_cast<std::uint8_t>(frame[frame.size() - 1]) == (crc >> 8);
    }

    std::string answer(std::string_view request) {
        // The reply number is taken before the function code is checked, so exception replies also
        // count toward PAR progress, --corrupt-every and --count.
        const std::uint64_t k = replies_++;
        const auto word = [&](std::size_t at) {
            return static_cast<unsigned>(static_cast<std::uint8_t>(request[at]) << 8 |
                                         static_cast<std::uint8_t>(request[at + 1]));
        };
        const unsigned first = word(2), quantity = word(4);
        std::string frame{static_cast<char>(address_)};
        if (request[1] != modbus::READ_HOLDING_REGISTERS) {
            // An unsupported function code gets the code with bit 7 set and exception 01.
            frame += {static_cast<char>(request[1] | 0x80), 0x01};
        } else if (quantity == 0 || first + quantity > REGISTERS || 2 * quantity > 255) {
            frame += {static_cast<char>(modbus::READ_HOLDING_REGISTERS_EXCEPTION), 0x02};
        } else {
            const auto registers = register_block(k);
            frame += static_cast<char>(modbus::READ_HOLDING_REGISTERS);
            frame += static_cast<char>(2 * quantity);
            for (unsigned r = first; r < first + quantity; ++r) {
                frame += static_cast<char>(registers[r] >> 8);
                frame += static_cast<char>(registers[r] & 0xFF);
            }
        }
        std::uint16_t crc = modbus::crc16(frame);
        // With N=3, replies 3, 6, 9 and so on (counting from 1) have their CRC XORed.
        if (corrupt_every_ > 0 && (k + 1) % corrupt_every_ == 0)
            crc ^= 0x5A5A;
        frame += static_cast<char>(crc & 0xFF);
        frame += static_cast<char>(crc >> 8);
        return frame;
    }

    static std::array<std::uint16_t, REGISTERS> register_block(std::uint64_t k) {
        std::array<std::uint16_t, REGISTERS> registers{};
        // Reply 0 gives PAR 1000; the sine swings between 200 and 1800 with a period of 2π·50,
        // about 314 replies.
        const auto par = static_cast<float>(1000 + 800 * std::sin(static_cast<double>(k) / 50));
        const auto bits = std::bit_cast<std::uint32_t>(par);
        // The float's high 16 bits go in register 0 and its low 16 bits in register 1; register 40
        // holds the rounded integer value; every other register is zero.
        registers[0] = static_cast<std::uint16_t>(bits >> 16);
        registers[1] = static_cast<std::uint16_t>(bits & 0xFFFF);
        registers[40] = static_cast<std::uint16_t>(std::lround(par));
        return registers;
    }

    std::uint8_t address_;
    std::uint64_t corrupt_every_;
    std::optional<std::uint64_t> count_;
    std::uint64_t replies_ = 0;
    std::string pending_;
};

} // namespace

std::unique_ptr<Profile> make_apogee_profile(ProfileOptions& options, const Settings& settings) {
    // Address 0 and addresses above 247 are rejected only after finish(), so any unknown option is
    // reported first.
    const std::uint64_t address = options.count("--address", 1);
    const std::uint64_t corrupt_every = options.count("--corrupt-every", 0);
    options.finish();
    if (address < 1 || address > 247)
        throw std::invalid_argument("--address takes a slave address from 1 to 247");
    return std::make_unique<ApogeeProfile>(static_cast<std::uint8_t>(address), corrupt_every,
                                           settings.count);
}

} // namespace selkora::sim
