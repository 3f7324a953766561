// The Corvex driver's console: sending commands, judging replies, the parameter mirror, the
// serial-number check and file downloads.
#include "common/errors.h"
#include "common/number_text.h"
#include "common/utc_time.h"
#include "common/utf8.h"
#include "instruments/corvex.h"
#include "instruments/corvex/file_download.h"
#include "instruments/interfaces/spy_interface.h"

namespace selkora {
namespace {

QString qtext(const std::string& text) {
    return QString::fromStdString(text);
}

// Long stray lines (the tail of a frame) are cut in the diagnostic log.
std::string shortened(const std::string& line) {
    // A 100-character line keeps its first 80 characters plus "...".
    constexpr std::size_t LIMIT = 80;
    return line.size() <= LIMIT ? line : line.substr(0, LIMIT) + "...";
}

std::vector<std::string> words_of(std::string_view line) {
    std::vector<std::string> words;
    std::size_t start = 0;
    while (start < line.size()) {
        // Splits on single spaces; runs of spaces produce no empty words.
        const std::size_t end = std::min(line.find(' ', start), line.size());
        if (end > start)
            words.emplace_back(line.substr(start, end - start));
        start = end + 1;
    }
    return words;
}

std::string trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Switches spying off and bounds the read time-out while a download holds the line; both
// come back however the download ends.
class TransferLine {
public:
    static constexpr double READ_TIMEOUT = 0.25;

    // dynamic_cast gives null when the interface does not spy. The old time-out is kept so the
    // destructor can restore it.
    explicit TransferLine(Interface& interface)
        : interface_(interface), spy_(dynamic_cast<Spying*>(&interface)),
          timeout_(interface.timeout()) {
        if (spy_)
            spy_->spy_enabled = false;
        // A missing time-out, or one above 0.25 s, is lowered to 0.25 s. changed_ records that the
        // old value, possibly none, must be put back.
        if (!timeout_ || *timeout_ > READ_TIMEOUT) {
            try {
                interface_.set_timeout(READ_TIMEOUT);
                changed_ = true;
            } catch (const std::exception&) {
                // A kind without a writable time-out reads with its own short one.
            }
        }
    }
    ~TransferLine() {
        if (spy_)
            spy_->spy_enabled = true;
        // Restore errors are swallowed because a destructor must not throw. If the time-out could
        // never be changed, it is left alone.
        if (changed_) {
            try {
                interface_.set_timeout(timeout_);
            } catch (const std::exception&) {
            }
        }
    }
    TransferLine(const TransferLine&) = delete;
    TransferLine& operator=(const TransferLine&) = delete;

private:
    Interface& interface_;
    Spying* spy_;
    std::optional<double> timeout_;
    bool changed_ = false;
};

} // namespace

// ---------------------------------------------------------------- sending

bool Corvex::send_cmd(const std::string& command, bool check_timing) {
    if (!alive()) {
        emit corvex_signal_.warning("Instrument must be connected before sending commands.");
        return false;
    }
    const double now = now_utc_seconds();
    // Without check_timing the spacing check is skipped, which the head-selection commands sent
    // 0.1 s apart rely on.
    if (check_timing && now - last_command_time_ < COMMAND_INTERVAL) {
        emit corvex_signal_.warning("Wait at least one second between command transmission.");
        return false;
    }
    try {
        interface().write(to_valid_utf8(command) + "\r\n");
    } catch (const std::exception& e) {
        emit corvex_signal_.warning(qtext(e.what()));
        return false;
    }
    // The time is stamped only after a successful write, so a refused or failed command does not
    // delay the next one.
    last_command_time_ = now;
    return true;
}

void Corvex::set_command_mode(bool active) {
    // exchange returns the previous mode, so the signal fires only on a real change.
    if (command_mode_.exchange(active) != active)
        emit corvex_signal_.toggle_command_mode(active);
}

// ---------------------------------------------------------------- the parameter mirror

std::optional<Value> Corvex::get_local_cfg(const std::string& key) const {
    std::lock_guard lock(local_cfg_mutex_);
    const auto it = local_cfg_.find(key);
    return it == local_cfg_.end() ? std::nullopt : std::optional<Value>(it->second);
}

std::vector<std::string> Corvex::local_cfg_keys() const {
    std::lock_guard lock(local_cfg_mutex_);
    std::vector<std::string> keys;
    for (const auto& [key, value] : local_cfg_)
        keys.push_back(key);
    return keys;
}

void Corvex::set_local_cfg(const std::string& key, std::string_view value, bool signal) {
    Value stored;
    // Integer parsing is tried first, so "12" is stored as an integer, "1.5" as a double and "abc"
    // as text.
    if (const auto integer = parse_int(value))
        stored = Value(static_cast<long long>(*integer));
    else if (const auto number = parse_double(value))
        stored = Value(*number);
    else
        stored = Value(to_valid_utf8(value));
    {
        std::lock_guard lock(local_cfg_mutex_);
        local_cfg_[key] = std::move(stored);
    }
    // Bulk updates pass false and emit a single "*" update afterwards.
    if (!signal)
        return;
    emit corvex_signal_.cfg_update(qtext(key));
    // Only a change to a serial-number key rechecks it, and zero is tolerated there as a disabled
    // head.
    if (key == "FRMPRTSN" || key == "FRMSBDSN")
        if (const std::string warning = check_kvs_sn(key, false); !warning.empty())
            emit corvex_signal_.warning(qtext(warning));
}

long long Corvex::get_head_kvs_sn(std::string_view side) const {
    return side == "PRT" ? prt_kvs_sn_ : sbd_kvs_sn_;
}

std::string Corvex::check_kvs_sn(std::string_view head, bool error_on_zero) const {
    std::string text;
    // A missing key is not reported. An entry is added only when the value is not the expected
    // integer, so a text value always counts as not matching.
    const auto check = [&](const char* side, const char* key, long long expected) {
        const std::optional<Value> value = get_local_cfg(key);
        if (!value)
            return;
        const bool known_number = value->is_int();
        if (known_number && value->as_int() == expected)
            return;
        const bool zero = known_number && value->as_int() == 0;
        if (zero && !error_on_zero)
            return;
        text += std::string(side) + (zero ? "head disabled" : "serial number not matching") +
                "!\n    Corvex: " + key + "=" + value->to_text() + "\n    Selkora expected " +
                std::to_string(expected) + "\n\n";
    };
    if (head == "both" || head == "FRMPRTSN")
        check("Port side ", "FRMPRTSN", prt_kvs_sn_);
    if (head == "both" || head == "FRMSBDSN")
        check("Starboard ", "FRMSBDSN", sbd_kvs_sn_);
    // Each entry ends in two newlines; dropping the last character leaves one.
    if (!text.empty())
        text.pop_back();
    return text;
}

// ---------------------------------------------------------------- replies

void Corvex::judge(const std::string& command, bool ok) {
    emit corvex_signal_.cmd_status(qtext(command), ok);
}

bool Corvex::parse_cmd(std::string_view response, double timestamp) {
    // A dump reply bypasses the reply assembler and goes straight to the download.
    if (starts_with_icase(response, "dump")) {
        download(std::string(response), timestamp);
        return true;
    }
    ConsoleReply reply;
    // Empty and unfinished replies count as handled. false is returned only for failures, and a
    // complete reply is then judged by its status line.
    switch (replies_.take(response, reply)) {
    case ReplyAssembler::Outcome::empty:
    case ReplyAssembler::Outcome::pending:
        return true;
    case ReplyAssembler::Outcome::no_status:
        log().warn("Command {} return no status.", shortened(replies_.last_line()));
        return false;
    case ReplyAssembler::Outcome::complete:
        break;
    }
    const ReplyStatus status = status_of(reply.status);
    if (status == ReplyStatus::error) {
        log().warn("Command error: {}", reply.status);
        judge(reply.command, false);
        return false;
    }
    if (status != ReplyStatus::ok && !starts_with_icase(reply.command, "dump")) {
        log().warn("Command response unexpected: {}", reply.status);
        judge(reply.command, false);
        return false;
    }
    // Action errors, such as an unsupported command or a bad listing, are logged and judged failed
    // rather than propagated to the caller.
    try {
        act_on_reply(reply);
    } catch (const std::exception& e) {
        log().warn("{}", e.what());
        judge(reply.command, false);
        return false;
    }
    return true;
}

void Corvex::act_on_reply(const ConsoleReply& reply) {
    const std::string& command = reply.command;
    // Calibration and start leave command mode, and stop enters it; the prefix test ignores case.
    if (starts_with_icase(command, "cal") || starts_with_icase(command, "start")) {
        set_command_mode(false);
    } else if (starts_with_icase(command, "stop")) {
        set_command_mode(true);
    } else if (starts_with_icase(command, "get")) {
        const std::vector<std::string> words = words_of(command);
        // The size check admits only "cfg" in any case, not longer words that begin with it.
        if (words.size() >= 2 && starts_with_icase(words[1], "cfg") && words[1].size() == 3) {
            // The first and last reply lines are skipped. Each line of exactly two words becomes a
            // key and value, stored without per-key signals.
            for (std::size_t i = 1; i + 1 < reply.lines.size(); ++i) {
                const std::vector<std::string> parts = words_of(reply.lines[i]);
                if (parts.size() == 2)
                    set_local_cfg(parts[0], parts[1], false);
            }
            emit corvex_signal_.cfg_update("*");
            if (const std::string warning = check_kvs_sn(); !warning.empty())
                emit corvex_signal_.warning(qtext(warning));
        } else if (words.size() >= 2) {
            // The value is the status text after its first three characters, trimmed. A status
            // shorter than three characters makes substr throw std::out_of_range, which parse_cmd
            // judges as a failure.
            set_local_cfg(words[1], trimmed(std::string_view(reply.status).substr(3)));
        }
    } else if (starts_with_icase(command, "set")) {
        const std::vector<std::string> words = words_of(command);
        // For "set KEY VALUE" the mirror takes the value the command sent.
        if (words.size() >= 3)
            set_local_cfg(words[1], words[2]);
    } else if (starts_with_icase(command, "list")) {
        const std::optional<ListingReply> listing = listing_of(reply);
        if (!listing) {
            // The second reply line, if there is one, is quoted in the warning.
            const std::string line = reply.lines.size() > 1 ? reply.lines[1] : std::string();
            emit corvex_signal_.warning(qtext("Invalid absolute path: " + line));
            throw ValueError("Invalid absolute path: " + line);
        }
        local_file_system_.add_files(listing->path, listing->entries);
        emit corvex_signal_.cmd_list();
    } else {
        // Commands outside these prefixes throw, so parse_cmd judges them failed.
        throw ValueError("Command " + command + " not supported by Selkora.");
    }
    judge(command, true);
}

// ---------------------------------------------------------------- downloads

void Corvex::log_transfer(std::string_view bytes) {
    // Piece by piece as they come, without a timestamp: the transfer is one long entry.
    if (log_raw_enabled_ && log_active())
        write_logs([&] { static_cast<LogBinary&>(raw_logger()).write(bytes, std::nullopt); });
}

void Corvex::download(std::string response, double) {
    FileDownload::Result result;
    {
        // The block ends the TransferLine before the result is handled, so spying and the time-out
        // are restored before any signal is emitted.
        const TransferLine line(interface());
        FileDownload transfer(
            interface(), SystemClock::instance(),
            {[this] { return alive(); },
             [this](std::int64_t bytes) { emit corvex_signal_.cmd_dump_progress(bytes); },
             [this](std::string_view bytes) { log_transfer(bytes); }});
        result = transfer.run(std::move(response), download_folder());
    }
    // The bytes the transfer hands back as rest go to the front of the buffer, ahead of anything
    // read later.
    buffer_.insert(0, result.rest);
    // A negative byte count marks failure, which is reported to listeners as -2.
    if (result.bytes >= 0) {
        log().info("Downloaded {} ({} bytes)", result.local_path, result.bytes);
        emit corvex_signal_.cmd_dump(static_cast<int>(result.bytes));
        judge(result.command, true);
        return;
    }
    log().warn("Download failed: {}", result.error);
    emit corvex_signal_.cmd_dump(-2);
    emit corvex_signal_.warning(
        qtext("An error occured while downloading file:\n" + result.error + "\n"));
    judge(result.command, false);
}

} // namespace selkora
