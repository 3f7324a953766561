#pragma once
// The report framing of Ontrak ADU modules over another interface (USB bulk, USB HID, or a serial
// port that carries the same reports byte for byte): each command goes out as one 8-byte report,
// the byte 1 then up to 7 command characters padded with zero bytes; each reply comes back as one
// report whose text follows its first byte up to the first zero byte.
#include "instruments/interfaces/interface.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace selkora {

class ADUInterface : public Interface {
public:
    static constexpr std::size_t REPORT_SIZE = 8;
    static constexpr std::size_t MAX_COMMAND = REPORT_SIZE - 1;

    explicit ADUInterface(std::unique_ptr<Interface> inner);

    // The interface that carries the reports (the kind tests look through to it).
    const Interface& inner() const { return *inner_; }

    bool is_open() const override { return inner_->is_open(); }
    std::optional<double> timeout() const override { return inner_->timeout(); }
    void set_timeout(std::optional<double> seconds) override { inner_->set_timeout(seconds); }
    std::string name() const override { return inner_->name(); }
    void open(const Map& parameters) override { inner_->open(parameters); }
    void init() override { inner_->init(); }
    void stop() override { inner_->stop(); }
    void close() override { inner_->close(); }

    // The reply text of one report; empty when none came within the time-out.
    std::string read(std::optional<std::size_t> size = std::nullopt) override;
    // One command as one report. ValueError for a command longer than 7 characters;
    // InterfaceException when the report is not taken whole.
    std::size_t write(std::string_view command) override;
    // Reads and drops replies already waiting, so a late reply never answers the next command.
    void discard_pending();

private:
    std::unique_ptr<Interface> inner_;
};

// The 8-byte report of a command.
std::string adu_report(std::string_view command);
// The reply text of a report: after its first byte, up to the first zero byte.
std::string adu_reply_text(std::string_view report);
// A reply as the decimal integer it holds; nullopt for an empty reply or any other text.
std::optional<std::int64_t> adu_reply_value(std::string_view reply);

// Sends a command that expects a reply and returns the reply's value. Replies already waiting are
// dropped first when the interface is framed; `on_written` runs between the write and the read.
std::optional<std::int64_t> adu_query(Interface& adu, std::string_view command,
                                      const std::function<void()>& on_written = {});

// `inner` wrapped in the ADU framing.
std::unique_ptr<Interface> get_adu_interface(std::unique_ptr<Interface> inner);

} // namespace selkora
