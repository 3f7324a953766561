#pragma once
// An interface that plays a script of reads on the reader thread, moving a fake clock before
// each one, and closes itself when the script ends so the reader loop finishes on its own.
#include "common/errors.h"
#include "common/utc_time.h"
#include "instruments/interfaces/interface.h"

#include <atomic>
#include <chrono>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class FakeClock final : public selkora::Clock {
public:
    double now() const override { return now_; }
    void set(double t) { now_ = t; }

private:
    std::atomic<double> now_{1710495005.0};
};

struct ScriptStep {
    std::string bytes;   // what the read returns (may be empty)
    double time;         // the clock when the read returns
    bool fail = false;   // the read raises an I/O error instead
};

class ScriptedInterface final : public selkora::Interface {
public:
    ScriptedInterface(FakeClock& clock, std::deque<ScriptStep> script, double block_seconds = 0)
        : clock_(clock), script_(std::move(script)), block_seconds_(block_seconds) {}

    bool is_open() const override { return open_; }
    std::optional<double> timeout() const override { return 0.05; }
    std::string name() const override { return open_ ? "fake:1" : "fake"; }
    void open(const selkora::Map&) override { open_ = true; }
    void close() override { open_ = false; }
    void stop() override { stopped_ = true; }
    std::size_t write(std::string_view data) override {
        std::lock_guard lock(mutex_);
        writes_.push_back({clock_.now(), std::string(data)});
        return data.size();
    }
    std::vector<std::string> written() {
        std::lock_guard lock(mutex_);
        std::vector<std::string> texts;
        for (const auto& [time, text] : writes_)
            texts.push_back(text);
        return texts;
    }

    // What the driver wrote, with the clock at each write.
    std::vector<std::pair<double, std::string>> writes() {
        std::lock_guard lock(mutex_);
        return writes_;
    }

    std::string read(std::optional<std::size_t>) override {
        if (block_seconds_ > 0) // a read that ignores stop, as a wedged driver would
            std::this_thread::sleep_for(std::chrono::duration<double>(block_seconds_));
        std::lock_guard lock(mutex_);
        if (script_.empty()) {
            open_ = false;
            return {};
        }
        const ScriptStep step = script_.front();
        script_.pop_front();
        clock_.set(step.time);
        if (step.fail)
            throw selkora::InterfaceException("device vanished");
        return step.bytes;
    }

    std::atomic<bool> stopped_{false};

private:
    FakeClock& clock_;
    std::mutex mutex_;
    std::deque<ScriptStep> script_;
    std::vector<std::pair<double, std::string>> writes_;
    double block_seconds_;
    std::atomic<bool> open_{false};
};
