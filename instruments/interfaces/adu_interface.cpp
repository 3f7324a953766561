/*
 * Puts the ADU report framing on top of another interface. `write` turns a command into one 8-byte
 * report, and `read` turns one report back into text. `adu_query` chains dropping stale replies,
 * the write, an optional callback, the read and an integer parse. `discard_pending` lowers the
 * inner time-out only for its draining reads and restores it afterwards, also when they throw.
 */
#include "instruments/interfaces/adu_interface.h"

#include "common/errors.h"
#include "common/number_text.h"

namespace selkora {
namespace {

// Short enough not to slow a poll, and not 0, which some kinds read as "wait for ever".
constexpr double DISCARD_TIMEOUT = 0.001;
// A module never queues more replies than this; the bound keeps a babbling line from holding
// the poll.
constexpr int MAX_DISCARDED = 16;

} // namespace

// Owns the inner interface; every non-I/O call is forwarded to it.
ADUInterface::ADUInterface(std::unique_ptr<Interface> inner) : inner_(std::move(inner)) {}

// The requested size is ignored; one report is always asked for.
std::string ADUInterface::read(std::optional<std::size_t>) {
    return adu_reply_text(inner_->read(REPORT_SIZE));
}

std::size_t ADUInterface::write(std::string_view command) {
    const std::string report = adu_report(command);
    const std::size_t written = inner_->write(report);
    if (written != report.size())
        throw InterfaceException("The ADU took " + std::to_string(written) + " of the " +
                                 std::to_string(report.size()) + " bytes of command " +
                                 std::string(command) + ".");
    // Reports the command length rather than the report length, so callers such as adu_query can
    // compare it with their own command.
    return command.size();
}

void ADUInterface::discard_pending() {
    const std::optional<double> timeout = inner_->timeout();
    // Called before the try, so a kind that refuses a writable time-out throws with nothing to
    // restore.
    inner_->set_timeout(DISCARD_TIMEOUT);
    try {
        // Ends at the first empty read or after MAX_DISCARDED reports, whichever comes first.
        for (int k = 0; k < MAX_DISCARDED && !inner_->read(REPORT_SIZE).empty(); ++k) {
        }
    } catch (...) {
        inner_->set_timeout(timeout);
        throw;
    }
    inner_->set_timeout(timeout);
}

std::string adu_report(std::string_view command) {
    if (command.size() > ADUInterface::MAX_COMMAND)
        throw ValueError("ADU command too long: " + std::string(command));
    // For example "RPA" becomes 01 'R' 'P' 'A' followed by four zero bytes.
    std::string report(ADUInterface::REPORT_SIZE, '\0');
    report[0] = '\x01';
    report.replace(1, command.size(), command);
    return report;
}

std::string adu_reply_text(std::string_view report) {
    if (report.empty())
        return {};
    // When no zero byte follows, find gives npos and the whole rest is kept.
    const std::string_view text = report.substr(1);
    return std::string(text.substr(0, text.find('\0')));
}

std::optional<std::int64_t> adu_reply_value(std::string_view reply) {
    if (reply.empty())
        return std::nullopt;
    // Only digits and signs pass: "12.5" or "OK" give nullopt, "-3" goes on to parse_int, which
    // decides on sign-only text such as "+-".
    for (const char c : reply)
        if ((c < '0' || c > '9') && c != '-' && c != '+')
            return std::nullopt;
    return parse_int(reply);
}

std::optional<std::int64_t> adu_query(Interface& adu, std::string_view command,
                                      const std::function<void()>& on_written) {
    // Only the framed class can drop stale replies; other interfaces go straight to the write.
    if (auto* framed = dynamic_cast<ADUInterface*>(&adu))
        framed->discard_pending();
    if (adu.write(command) != command.size())
        throw InterfaceException("The ADU did not take the command " + std::string(command) + ".");
    if (on_written)
        on_written();
    return adu_reply_value(adu.read());
}

std::unique_ptr<Interface> get_adu_interface(std::unique_ptr<Interface> inner) {
    return std::make_unique<ADUInterface>(std::move(inner));
}

} // namespace selkora
