/*
 * An Interface kept in memory for relay tests: each accepted write is recorded and sets the reply
 * the next read returns. Replies come from the `replies` table keyed by the exact command text,
 * and an unknown command leaves an empty reply. With `refuse_writes` set, write reports zero bytes
 * and records nothing.
 */
#pragma once
// An ADU module in memory: records each command, answers from a table, and can refuse writes.
#include "instruments/interfaces/interface.h"

#include <map>
#include <string>
#include <vector>

class FakeADU final : public selkora::Interface {
public:
    std::vector<std::string> commands;
    std::map<std::string, std::string> replies; // command -> reply text
    bool refuse_writes = false;

    bool is_open() const override { return true; }
    std::optional<double> timeout() const override { return 0.01; }
    std::string name() const override { return "fake-adu"; }
    void open(const selkora::Map&) override {}
    // Hands over the pending reply and clears it, so a second read without a write in between
    // returns an empty string.
    std::string read(std::optional<std::size_t> = std::nullopt) override {
        return std::exchange(reply_, {});
    }
    std::size_t write(std::string_view command) override {
        // A refused write returns 0 bytes and leaves both the command list and the pending reply
        // as they were.
        if (refuse_writes)
            return 0;
        commands.emplace_back(command);
        const auto found = replies.find(std::string(command));
        reply_ = found == replies.end() ? std::string() : found->second;
        return command.size();
    }

private:
    std::string reply_;
};
