#pragma once
// A sensor commanded over a line-oriented text channel: write a command line, then wait for a
// reply line matching one of some patterns. Every wait is bounded: by its deadline, by the
// channel being stopped, and, for discarding input, by a time limit even while lines keep coming.
#include <spdlog/logger.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace hydroscat {

// The channel a sensor talks through: a serial port in the logger, a file in the converter.
class LineChannel {
public:
    virtual ~LineChannel() = default;
    virtual void write(std::string_view text) = 0;
    // One line with its end, or nullopt when no whole line came within the channel's own read
    // time-out (a part of a line is kept for the next read) or at the end of the input.
    virtual std::optional<std::string> read_line() = 0;
    // True once the channel is stopped or closed, or its input has ended: no wait goes on.
    virtual bool stopped() const = 0;
};

class SensorBase {
public:
    // Longest a command waits for its reply unless it says otherwise, and longest input is
    // discarded (an instrument left sampling never falls quiet).
    static constexpr double DEFAULT_REPLY_TIMEOUT = 5;
    static constexpr double CONSUME_LIMIT = 5;

    // `in_out` and `out` are not owned; `out` may be null. `verbose` logs the dialogue at
    // information level.
    SensorBase(LineChannel* in_out, std::ostream* out, std::string sep,
               std::shared_ptr<spdlog::logger> logger, bool verbose);
    virtual ~SensorBase() = default;

    // Writes `command` + `eoln_out`. Without patterns, discards the input that follows and
    // returns nullopt. With patterns (regular expressions), reads lines until one (trailing
    // blanks removed) matches a pattern, tried in order, and returns that match's captured
    // groups; nullopt when `timeout` seconds pass or the channel stops first.
    std::optional<std::vector<std::string>>
    command_response(std::string_view command, const std::vector<std::string>& patterns = {},
                     double timeout = DEFAULT_REPLY_TIMEOUT, std::string_view eoln_out = "\r\n");
    // Reads and discards whole lines until a read brings nothing, the channel stops, or the
    // consume limit (CONSUME_LIMIT seconds unless set) has passed.
    void consume_available();
    void set_consume_limit(double seconds) { consume_limit_ = seconds; }

    virtual void run() = 0;

protected:
    LineChannel* in_out_;
    std::ostream* out_;
    std::string sep_;
    std::shared_ptr<spdlog::logger> log_;
    bool verbose_;
    double consume_limit_ = CONSUME_LIMIT;
};

} // namespace hydroscat
