#pragma once
// Instrument: the base of every driver and, unchanged, the driver of ASCII instruments whose
// stream is cut into packets at a terminator and split at a separator into typed columns.
// It owns the interface, the reader thread, the receive buffer and both log writers.
#include "common/utc_time.h"
#include "common/value.h"
#include "instruments/interfaces/interface.h"
#include "instruments/log.h"
#include "instruments/signals.h"

#include <spdlog/logger.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace selkora {

class ProductsForwarder;

class Instrument {
public:
    // Builds the raw writer chosen by a driver (LogText by default, LogBinary, or its own kind).
    using RawLoggerFactory =
        std::function<std::unique_ptr<LogFile>(Map& cfg, LogFile::NewFileSignal signal)>;

    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    static constexpr double DATA_TIMEOUT = 60;
    static constexpr std::size_t DEFAULT_MAX_BUFFER_LENGTH = 16384;

    // Does not run setup: a factory builds the driver, then calls its `setup` (no virtual call
    // from a constructor). `cfg` is kept as the entry the driver was built from.
    // `component` names the driver in the diagnostic log (its class name).
    Instrument(std::string uuid, Map cfg, InstrumentSignals& signal,
               const std::string& component = "Instrument");
    virtual ~Instrument();
    Instrument(const Instrument&) = delete;
    Instrument& operator=(const Instrument&) = delete;

    // --- properties
    const std::string& uuid() const { return uuid_; }
    InstrumentSignals& signal() const { return signal_; }
    const Map& cfg() const { return cfg_; }
    const std::string& model() const { return model_; }
    const std::string& serial_number() const { return serial_number_; }
    bool alive() const { return alive_; }
    std::string name() const;
    std::string short_name() const;
    std::string bare_log_prefix() const;
    std::string interface_name() const;
    // The spying interface's signals, or nullptr when the interface does not spy.
    InterfaceSignals* interface_signal() const;
    bool secondary_dock_widget_enabled() const;
    bool log_active() const { return log_active_; }
    std::string log_path() const;
    std::string log_filename() const;
    std::string log_get_file_ext() const;
    // name followed by "[alive][logging]", "[alive][log-off]" or "[off]".
    std::string to_text() const;
    Interface& interface() const { return *interface_; }
    // The products writer once set up (its header and record formats), else nullptr.
    const Log* products_log() const { return log_prod_.get(); }

    // --- operations drivers replace
    virtual void setup(const Map& cfg);
    virtual void setup_interface(const Map& cfg);
    // Opens the interface with its named parameters and starts the reader thread. Throws what
    // the interface throws, or IoError when an earlier reader thread has not ended yet.
    virtual void open(const Map& parameters);
    virtual void close(bool wait_thread_join = true);
    virtual void run();
    virtual void data_received(std::string_view data, double timestamp);
    virtual void handle_packet(std::string_view packet, double timestamp);
    virtual void handle_data(const List& data, double timestamp);
    virtual void init_interface() {}
    virtual void write_to_interface() {}
    virtual List parse(std::string_view packet);

    // --- logging switches
    void log_start();
    void log_stop();
    void log_update_cfg(const Map& log_cfg);

    // --- products on the network
    // Sends every products row from now on to `address` (HOST:PORT) as well, the host resolved
    // now; empty: stops. ValueError when the text is not HOST:PORT. The entry's `udp_forward`
    // sets it at setup.
    void set_udp_forward(const std::string& address);
    // The address rows go to; empty when forwarding is off.
    std::string udp_forward() const;
    // Rows that could not be sent since forwarding started; none while it is off.
    std::optional<long long> forward_failures() const;

    // The configuration keys `setup` requires, in order; drivers declare their own.
    virtual std::vector<std::string> required_cfg_fields() const { return REQUIRED_CFG_FIELDS; }

    // --- flags read by the main window
    bool spectrum_plot_enabled = false;
    bool widget_aux_data_enabled = false;
    bool widget_select_channel_enabled = false;
    bool widget_metadata_enabled = false;
    bool widget_corvex_cal_enabled = false;
    std::vector<bool> widget_flow_controls_enabled;
    std::vector<bool> widget_pump_controls_enabled;
    std::vector<std::string> widgets_to_load;
    std::vector<Map> widgets_to_load_options;

    // Optional members some drivers add; absent unless a driver sets them.
    std::optional<int> default_serial_baudrate;
    std::optional<std::string> default_serial_parity;
    std::optional<double> default_serial_timeout;

    // Tests replace the clock that stamps chunks and measures the data time-out.
    void set_clock(const Clock& clock) { clock_ = &clock; }

protected:
    // Setup with the raw writer kind of the driver; `setup(cfg)` passes LogText.
    void setup(const Map& cfg, const RawLoggerFactory& raw_logger);
    // What every setup does first: closes a live connection and checks the required keys.
    void begin_setup(const Map& cfg);
    // Writer access from the reader thread, under the writers' lock. True when the record is
    // in its file. A write the file system refuses loses that record only: the failure is
    // reported once when it starts and once when writing works again (log_failure), and
    // logging goes on by itself. Other errors (a value its format refuses) propagate.
    bool write_raw(std::string_view packet, double timestamp);
    bool write_products(const List& data, double timestamp);
    // Any other write to the writers, under the same lock and failure report.
    bool write_logs(const std::function<void()>& write);
    // Syncs both writers after a chunk (a crash loses at most the last second).
    void flush_logs(double now);
    // A packet's road begins: from here count_logged knows whether it was counted corrupted.
    void begin_packet() { packet_corrupted_ = false; }
    // Counts the packet being handled as logged, unless it was counted corrupted.
    void count_logged();
    void raise_alarm(bool active);
    spdlog::logger& log() const { return *log_; }
    const Clock& clock() const { return *clock_; }

    Map cfg_;
    std::string terminator_;
    std::string separator_;
    std::vector<std::int64_t> variable_columns_;
    std::vector<std::string> variable_types_;
    std::vector<std::string> variable_names_;
    std::vector<std::string> variable_units_;
    std::string buffer_;
    std::size_t max_buffer_length_ = DEFAULT_MAX_BUFFER_LENGTH;
    std::unique_ptr<Interface> interface_;
    std::unique_ptr<LogFile> log_raw_;
    std::unique_ptr<Log> log_prod_;
    bool log_raw_enabled_ = false;
    bool log_prod_enabled_ = false;
    std::mutex log_mutex_;
    std::string model_;
    std::string serial_number_;

private:
    template <typename Write> bool guarded_write(Write&& write);
    void replace_forwarder(const std::string& address, const std::string& model_serial);
    void forward_products(std::string_view record);
    void report_log_failure(const std::exception& error);
    void report_log_recovery(const char* how);
    void handle_packet_failure(std::string_view packet, const std::exception* error,
                               const char* message);
    bool wait_reader_end(double seconds);

    std::string uuid_;
    InstrumentSignals& signal_;
    std::shared_ptr<spdlog::logger> log_;
    std::atomic<bool> alive_{false};
    std::atomic<bool> log_active_{false};
    // A run of failed writes: since when the last write failed, and how many records it lost.
    bool log_failing_ = false;
    double last_log_failure_ = 0;
    long long records_lost_ = 0;
    // Set when the packet being handled is counted corrupted (a direct connection, on the
    // thread that emits), so that it is not also counted logged.
    std::atomic<bool> packet_corrupted_{false};
    QMetaObject::Connection corrupted_watch_;
    // Set by alarm(true) (a silence or a failed connection), cleared by the data that follow.
    std::atomic<bool> alarm_raised_{false};
    const Clock* clock_ = &SystemClock::instance();
    // Used by the writers under `log_mutex_`, replaced from the controlling thread.
    std::shared_ptr<ProductsForwarder> forwarder_;
    mutable std::mutex forward_mutex_;

    std::thread reader_;
    std::mutex reader_mutex_;
    std::condition_variable reader_ended_;
    bool reader_running_ = false;
};

// A field's text as the variable type "int" or "float"; ValueError when the text is not such a
// number or the type is another.
Value parse_typed_field(std::string_view field, const std::string& type);

} // namespace selkora
