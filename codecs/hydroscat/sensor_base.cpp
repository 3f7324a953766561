/*
 * Implements the command-and-reply exchange of SensorBase over a LineChannel. command_response
 * writes the command, then either drains input through consume_available or polls read_line until
 * a line matches, the deadline passes or the channel stops. Deadlines come from the steady clock,
 * so changes to the wall clock neither stretch nor cut a wait.
 */
#include "codecs/hydroscat/sensor_base.h"

#include "codecs/hydroscat/blanks.h"

#include <chrono>
#include <regex>

namespace hydroscat {
namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point deadline_in(double seconds) {
    return Clock::now() +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

std::string joined(const std::vector<std::string>& patterns) {
    std::string text;
    for (const auto& pattern : patterns)
        text += (text.empty() ? "" : ", ") + pattern;
    return text;
}

} // namespace

SensorBase::SensorBase(LineChannel* in_out, std::ostream* out, std::string sep,
                       std::shared_ptr<spdlog::logger> logger, bool verbose)
    : in_out_(in_out), out_(out), sep_(std::move(sep)), log_(std::move(logger)), verbose_(verbose) {
}

std::optional<std::vector<std::string>>
SensorBase::command_response(std::string_view command, const std::vector<std::string>& patterns,
                             double timeout, std::string_view eoln_out) {
    if (verbose_ && log_)
        log_->info(">> {}", command);
    in_out_->write(std::string(command) + std::string(eoln_out));
    if (patterns.empty()) {
        consume_available();
        return std::nullopt;
    }
    if (verbose_ && log_)
        log_->info("?? {}", joined(patterns));
    // Patterns are compiled before the deadline is taken, so compiling does not eat into the
    // timeout.
    std::vector<std::regex> expressions;
    for (const auto& pattern : patterns)
        expressions.emplace_back(pattern);
    const auto deadline = deadline_in(timeout);
    while (!in_out_->stopped() && Clock::now() < deadline) {
        const std::optional<std::string> line = in_out_->read_line();
        // An empty read only means the channel's own read time-out passed; the loop goes back to
        // test the deadline and the stop flag.
        if (!line)
            continue;
        const std::string text(trim_end(*line));
        if (verbose_ && log_ && !text.empty())
            log_->info("<< {}", text);
        // Patterns are tried in their given order, and the first one that matches anywhere in the
        // line wins; lines matching none are dropped.
        for (const auto& expression : expressions) {
            std::smatch match;
            if (!std::regex_search(text, match, expression))
                continue;
            std::vector<std::string> groups;
            // Group 0, the whole match, is left out, so a pattern without groups returns an empty
            // vector, which still differs from nullopt.
            for (std::size_t k = 1; k < match.size(); ++k)
                groups.push_back(match[k].str());
            return groups;
        }
    }
    return std::nullopt;
}

void SensorBase::consume_available() {
    const auto deadline = deadline_in(consume_limit_);
    while (!in_out_->stopped() && Clock::now() < deadline)
        if (!in_out_->read_line())
            return;
}

} // namespace hydroscat
