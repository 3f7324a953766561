/*
 * Counts and collects what an InstrumentSignals object emits so that a test can check it
 * afterwards. Each connection is a lambda with no context object, so it runs on whichever thread
 * emits. For that reason the counters are atomics and the lists share one mutex. Each lambda
 * captures this, so the Recorder must outlive every emission.
 */
#pragma once
#include "instruments/signals.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Records every signal, delivered directly on the emitting thread.
struct Recorder {
    // Held around every push to the vectors below; the atomic counters need no lock.
    std::mutex mutex;
    std::vector<std::vector<double>> ts_data;
    std::vector<double> ts_times;
    std::vector<bool> alarms;
    std::vector<std::string> custom_alarms;
    std::vector<std::pair<bool, std::string>> log_failures;
    std::vector<selkora::List> aux_data;
    // Only counted, because the three packet signals carry nothing that is kept.
    std::atomic<int> received{0}, corrupted{0}, logged{0};

    explicit Recorder(selkora::InstrumentSignals& s) {
        QObject::connect(&s, &selkora::InstrumentSignals::packet_received, [this] { ++received; });
        QObject::connect(&s, &selkora::InstrumentSignals::packet_corrupted,
                         [this] { ++corrupted; });
        QObject::connect(&s, &selkora::InstrumentSignals::packet_logged, [this] { ++logged; });
        // The trailing bool is dropped; value and time are pushed under one lock, so ts_data[i]
        // and ts_times[i] always belong to the same emission.
        QObject::connect(&s, &selkora::InstrumentSignals::new_ts_data,
                         [this](std::vector<double> d, double t, bool) {
                             std::lock_guard lock(mutex);
                             ts_data.push_back(d);
                             ts_times.push_back(t);
                         });
        QObject::connect(&s, &selkora::InstrumentSignals::alarm, [this](bool a) {
            std::lock_guard lock(mutex);
            alarms.push_back(a);
        });
        QObject::connect(&s, &selkora::InstrumentSignals::new_aux_data, [this](selkora::List d) {
            std::lock_guard lock(mutex);
            aux_data.push_back(d);
        });
        // Only the first text of alarm_custom is kept.
        QObject::connect(&s, &selkora::InstrumentSignals::alarm_custom, [this](QString t, QString) {
            std::lock_guard lock(mutex);
            custom_alarms.push_back(t.toStdString());
        });
        QObject::connect(&s, &selkora::InstrumentSignals::log_failure,
                         [this](bool failing, QString t) {
                             std::lock_guard lock(mutex);
                             log_failures.emplace_back(failing, t.toStdString());
                         });
    }
};
