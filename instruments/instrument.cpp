/*
 * Base of the instrument drivers. setup checks a configuration map, picks the interface and builds
 * the raw and products loggers. open starts a reader thread running run(), which reads the
 * interface, cuts the buffer into packets at the terminator and sends each one through
 * handle_packet, parse and handle_data; subclasses override the last two. Log writes go through
 * guarded_write under log_mutex_, which turns an IoError into a failure reported once and later a
 * recovery reporting how many records were lost. Products records also go to an optional
 * forwarder, which is swapped under forward_mutex_.
 */
#include "instruments/instrument.h"

#include "common/bytes_text.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/interfaces/interface_kinds.h"
#include "instruments/interfaces/spy_interface.h"
#include "instruments/log_text.h"
#include "instruments/products_forwarder.h"
#include "instruments/variable_precision.h"

#include <pthread.h>

#include <cmath>
#include <cstdio>

namespace selkora {

// begin_setup throws on the first of these the configuration lacks.
const std::vector<std::string> Instrument::REQUIRED_CFG_FIELDS = {"model",
                                                                  "serial_number",
                                                                  "module",
                                                                  "separator",
                                                                  "terminator",
                                                                  "log_path",
                                                                  "log_raw",
                                                                  "log_products",
                                                                  "variable_columns",
                                                                  "variable_types",
                                                                  "variable_names",
                                                                  "variable_units",
                                                                  "variable_precision"};

namespace {

// Strips spaces, tabs, CR and LF from both ends: "  ab \r" gives "ab"; all whitespace gives an
// empty string.
std::string trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// Terminators and separators are byte strings; older or hand-written entries may hold text.
std::string bytes_of(const Value& value) {
    return value.is_bytes() ? value.as_bytes().data : value.as_text();
}

// The instrument whose reader loop runs on this thread, if any.
thread_local const Instrument* t_reader_of = nullptr;

// Keeps one plot slot per variable: numbers as they are, booleans as 1 or 0, anything else as NaN.
double plotted_value(const Value& value) {
    if (value.is_number())
        return value.as_double();
    if (value.is_bool())
        return value.as_bool() ? 1.0 : 0.0;
    return std::nan("");
}

} // namespace

// The interface is serial until a setup names another kind. The watch sets packet_corrupted_,
// which count_logged checks.
Instrument::Instrument(std::string uuid, Map cfg, InstrumentSignals& signal,
                       const std::string& component)
    : cfg_(std::move(cfg)), interface_(make_interface("serial")), uuid_(std::move(uuid)),
      signal_(signal), log_(diag::get(component)) {
    corrupted_watch_ = QObject::connect(&signal_, &InstrumentSignals::packet_corrupted,
                                        [this] { packet_corrupted_ = true; });
}

Instrument::~Instrument() {
    // Disconnecting first keeps the watch from touching this object while it is destroyed.
    QObject::disconnect(corrupted_watch_);
    close();
    // Reads end within their time-out once the interface is stopped, so this join is short.
    if (reader_.joinable())
        reader_.join();
}

// ---------------------------------------------------------------- properties

std::string Instrument::name() const {
    return model_ + " " + serial_number_;
}

std::string Instrument::short_name() const {
    // Names of 14 characters or more are shortened: model "HyperBB" with serial "8004567" gives
    // "Hyper ... 80045".
    const std::string full = name();
    if (full.size() < 14)
        return full;
    return trim(model_.substr(0, 5)) + " ... " + trim(serial_number_.substr(0, 5));
}

std::string Instrument::bare_log_prefix() const {
    return model_ + serial_number_;
}

std::string Instrument::interface_name() const {
    return interface_->name();
}

InterfaceSignals* Instrument::interface_signal() const {
    // Only interfaces that implement Spying expose signals; any other gives null.
    const auto* spy = dynamic_cast<const Spying*>(interface_.get());
    return spy ? &spy->interface_signals() : nullptr;
}

bool Instrument::secondary_dock_widget_enabled() const {
    const auto any = [](const std::vector<bool>& flags) {
        return std::find(flags.begin(), flags.end(), true) != flags.end();
    };
    return widget_metadata_enabled || any(widget_flow_controls_enabled) ||
           any(widget_pump_controls_enabled) || widget_corvex_cal_enabled;
}

std::string Instrument::log_path() const {
    return log_raw_ ? log_raw_->path() : std::string();
}

std::string Instrument::log_filename() const {
    // The raw log's name when raw logging is on or products logging is off, otherwise the products
    // log's name; empty until both loggers exist.
    if (!log_raw_ || !log_prod_)
        return {};
    return (log_raw_enabled_ || !log_prod_enabled_) ? log_raw_->filename() : log_prod_->filename();
}

std::string Instrument::log_get_file_ext() const {
    if (!log_raw_ || !log_prod_)
        return {};
    return (log_raw_enabled_ || !log_prod_enabled_) ? log_raw_->file_ext() : log_prod_->file_ext();
}

std::string Instrument::to_text() const {
    if (!alive_)
        return name() + "[off]";
    return name() + (log_active_ ? "[alive][logging]" : "[alive][log-off]");
}

// ---------------------------------------------------------------- setup

void Instrument::setup(const Map& cfg) {
    setup(cfg, [](Map& log_cfg, LogFile::NewFileSignal signal) {
        return std::make_unique<LogText>(log_cfg, std::move(signal));
    });
}

void Instrument::begin_setup(const Map& cfg) {
    log_->debug("Setup");
    // A live connection closes before any check, so a configuration that then fails still leaves
    // the instrument closed.
    if (alive_) {
        log_->warn("Closing port before updating connection");
        close();
    }
    for (const auto& key : required_cfg_fields())
        if (!cfg.contains(key))
            throw ValueError("Missing field " + key);
    // udp_forward may be absent, null or text. Absent, null or empty text removes the forwarder,
    // because an empty address makes replace_forwarder install none.
    const Value* forward = cfg.find("udp_forward");
    if (forward && !forward->is_null() && !forward->is_text())
        throw ValueError("udp_forward must be a text, HOST:PORT.");
    const auto text_of = [&](const char* key) {
        const Value* v = cfg.find(key);
        return v ? v->to_text() : std::string();
    };
    // The prefix comes from the new configuration, because model_ and serial_number_ are set later
    // in setup.
    replace_forwarder(forward && forward->is_text() ? forward->as_text() : "",
                      text_of("model") + text_of("serial_number"));
}

void Instrument::setup(const Map& cfg, const RawLoggerFactory& raw_logger) {
    begin_setup(cfg);
    std::optional<std::size_t> names_count;
    // Every key containing "variable_" must be a list as long as variable_names: with 3 names, a
    // 2-entry variable_units throws "variable_units invalid length".
    for (const auto& [key, value] : cfg) {
        if (key.find("variable_") == std::string::npos)
            continue;
        if (!names_count)
            names_count = cfg.at("variable_names").as_list().size();
        if (!value.is_list() || value.as_list().size() != *names_count)
            throw ValueError(key + " invalid length");
    }
    // A format the products log cannot use is refused now, not at every packet.
    check_variable_precision(cfg);
    setup_interface(cfg);

    // bytes_of accepts either bytes or text.
    const std::string terminator = bytes_of(cfg.at("terminator"));
    // An empty terminator would cut an endless series of empty packets from any buffer.
    if (terminator.empty())
        throw ValueError("Invalid terminator: it must hold at least one byte.");
    terminator_ = terminator;
    model_ = cfg.at("model").as_text();
    serial_number_ = cfg.at("serial_number").as_text();

    Map log_cfg{{"path", cfg.at("log_path")}, {"filename_prefix", bare_log_prefix()}};
    // Optional logger fields are copied only when the configuration has them.
    for (const char* key : {"length", "variable_names", "variable_units", "variable_precision"})
        if (const Value* v = cfg.find(key))
            log_cfg[key] = *v;

    // Closes the files of an active log before the loggers change.
    if (log_active_)
        log_stop();
    // The loggers are made only by the first setup; later setups only update their configuration,
    // so the raw_logger factory has effect only the first time.
    if (!log_raw_) {
        const auto on_new_file = [this] { emit signal_.status_update(); };
        // The factory gets its own copy, so whatever it does to its map leaves log_cfg for the
        // products log unchanged.
        Map raw_cfg = log_cfg;
        log_raw_ = raw_logger(raw_cfg, on_new_file);
        log_prod_ = std::make_unique<Log>(log_cfg, on_new_file);
    } else {
        log_update_cfg(log_cfg);
    }
    log_raw_enabled_ = cfg.at("log_raw").as_bool();
    log_prod_enabled_ = cfg.at("log_products").as_bool();

    // A field absent from the new configuration keeps the value of the previous setup.
    if (const Value* v = cfg.find("separator"))
        separator_ = bytes_of(*v);
    if (const Value* v = cfg.find("variable_columns"))
        variable_columns_ = to_int_list(*v);
    if (const Value* v = cfg.find("variable_types"))
        variable_types_ = to_text_list(*v);
    if (const Value* v = cfg.find("variable_names"))
        variable_names_ = to_text_list(*v);
    if (const Value* v = cfg.find("variable_units"))
        variable_units_ = to_text_list(*v);
    emit signal_.status_update();
}

void Instrument::setup_interface(const Map& cfg) {
    // Without an "interface" key the current interface stays; a name of the same kind keeps the
    // existing object; an unknown name throws.
    const Value* kind = cfg.find("interface");
    if (!kind)
        return;
    const std::string& text = kind->as_text();
    if (!is_interface_kind_name(text))
        throw ValueError("Invalid communication interface " + text);
    if (!is_of_kind(*interface_, text))
        interface_ = make_interface(text);
}

// ---------------------------------------------------------------- connection

void Instrument::open(const Map& parameters) {
    if (alive_)
        return;
    // A reader that outlived a timed-out close may still run; a zero wait checks it without
    // blocking, and open refuses rather than start a second reader.
    if (reader_.joinable()) {
        if (!wait_reader_end(0))
            throw IoError("The previous connection is still closing. Please try again in a "
                          "moment.");
        reader_.join();
    }
    interface_->open(parameters);
    // Emptied here because close leaves the buffer to a reader that is still running.
    buffer_.clear();
    alive_ = true;
    {
        // Set before the thread exists, so wait_reader_end cannot see the reader as ended before
        // it has begun.
        std::lock_guard lock(reader_mutex_);
        reader_running_ = true;
    }
    reader_ = std::thread([this] {
        // Lets close tell that it is being called from this reader.
        t_reader_of = this;
        run();
        std::lock_guard lock(reader_mutex_);
        reader_running_ = false;
        reader_ended_.notify_all();
    });
    // A Linux thread name holds at most 15 characters plus its terminator.
    pthread_setname_np(reader_.native_handle(), name().substr(0, 15).c_str());
    emit signal_.status_update();
}

bool Instrument::wait_reader_end(double seconds) {
    std::unique_lock lock(reader_mutex_);
    // Returns whether the reader has ended; zero seconds checks once.
    return reader_ended_.wait_for(lock, std::chrono::duration<double>(seconds),
                                  [this] { return !reader_running_; });
}

void Instrument::close(bool wait_thread_join) {
    // The exchange lets only one caller go on when the reader and another thread close at the same
    // time.
    if (!alive_.exchange(false))
        return;
    emit signal_.status_update();
    // Stopping the interface first makes a pending read end within its time-out.
    interface_->stop();
    const bool on_reader = t_reader_of == this;
    bool reader_ended = on_reader;
    if (wait_thread_join && !on_reader) {
        const auto timeout = interface_->timeout();
        // Waits for twice the interface time-out, or 2 seconds without one: a 1-second time-out
        // waits 2 seconds.
        reader_ended = wait_reader_end(timeout ? 2 * *timeout : 2.0);
        if (!reader_ended)
            log_->warn("Thread did not join.");
    }
    log_stop();
    interface_->close();
    // A reader that still runs owns the buffer; the next open empties it.
    if (reader_ended)
        buffer_.clear();
}

void Instrument::raise_alarm(bool active) {
    alarm_raised_ = active;
    emit signal_.alarm(active);
}

void Instrument::run() {
    // An IoError while initialising raises the alarm and closes without waiting, since this runs
    // on the reader itself.
    if (interface_->is_open()) {
        try {
            interface_->init();
            init_interface();
        } catch (const IoError& e) {
            log_->error("{}", e.what());
            raise_alarm(true);
            close(false);
            return;
        }
    }
    std::optional<double> last_data;
    try {
        while (alive_ && interface_->is_open()) {
            const std::string data = interface_->read();
            const double timestamp = clock_->now();
            if (!data.empty()) {
                try {
                    data_received(data, timestamp);
                    // Checked after the packets are cut, so only bytes still waiting for a
                    // terminator count.
                    if (buffer_.size() > max_buffer_length_) {
                        log_->warn("Buffer exceeded maximum length. Buffer emptied to prevent "
                                   "overflow");
                        buffer_.clear();
                    }
                    flush_logs(timestamp);
                    last_data = timestamp;
                    // Data withdraw the alarm, also one raised by a connection that ended and
                    // was opened again.
                    if (alarm_raised_)
                        raise_alarm(false);
                } catch (const std::exception& e) {
                    log_->warn("{}", e.what());
                }
            } else {
                // A silence raises the alarm once; only new data withdraws it.
                if (last_data && timestamp - *last_data > DATA_TIMEOUT && !alarm_raised_) {
                    log_->error("No data received during the past {:.2f} seconds",
                                timestamp - *last_data);
                    raise_alarm(true);
                }
                try {
                    flush_logs(timestamp);
                } catch (const IoError& e) {
                    log_->warn("{}", e.what());
                }
            }
            // Called on every pass, whether or not the read returned data.
            write_to_interface();
        }
    } catch (const IoError& e) {
        // A read that fails because the operator closed the connection is no alarm.
        if (alive_) {
            log_->error("{}", e.what());
            raise_alarm(true);
        }
    }
    try {
        // close(false) does not wait, because the reader cannot wait for itself to end.
        close(false);
    } catch (const IoError& e) {
        log_->error("{}", e.what());
        raise_alarm(true);
    }
}

// ---------------------------------------------------------------- packets

void Instrument::data_received(std::string_view data, double timestamp) {
    // Packets are views into buffer_ and are valid only until the erase below. With terminator
    // "\n", "1,2\n3,4\n5" gives the packets "1,2" and "3,4" and keeps "5".
    buffer_.append(data);
    std::size_t start = 0;
    while (true) {
        const std::size_t end = buffer_.find(terminator_, start);
        if (end == std::string::npos)
            break;
        const std::string_view packet(buffer_.data() + start, end - start);
        start = end + terminator_.size();
        try {
            handle_packet(packet, timestamp);
        } catch (const IndexError& e) {
            // A handler error marks this packet corrupted, and the loop goes on with the next
            // packet.
            handle_packet_failure(packet, &e,
                                  "Incomplete packet or Incorrect variable column requested.");
        } catch (const ValueError& e) {
            handle_packet_failure(packet, &e, "Instrument or parser configuration incorrect.");
        } catch (const std::exception& e) {
            handle_packet_failure(packet, &e, nullptr);
        }
    }
    buffer_.erase(0, start);
}

void Instrument::handle_packet_failure(std::string_view packet, const std::exception* error,
                                       const char* message) {
    emit signal_.packet_corrupted();
    // With a message, the message is the warning and the exception text goes to debug; without
    // one, the exception text is the warning.
    log_->warn("{}", message ? message : error->what());
    if (message)
        log_->debug("{}", error->what());
    log_->debug("{}", bytes_repr(packet));
}

void Instrument::handle_packet(std::string_view packet, double timestamp) {
    emit signal_.packet_received();
    begin_packet();
    // The raw record keeps the packet whatever follows; it counts as logged once handled.
    const bool logged = log_raw_enabled_ && log_active_ && write_raw(packet, timestamp);
    const List data = parse(packet);
    if (!data.empty())
        handle_data(data, timestamp);
    if (logged)
        count_logged();
}

void Instrument::count_logged() {
    if (!packet_corrupted_)
        emit signal_.packet_logged();
}

void Instrument::handle_data(const List& data, double timestamp) {
    std::vector<double> plotted;
    plotted.reserve(data.size());
    for (const auto& value : data)
        plotted.push_back(plotted_value(value));
    emit signal_.new_ts_data(std::move(plotted), timestamp);
    // The default path plots every parsed value and logs them all as products.
    if (log_prod_enabled_ && log_active_ && write_products(data, timestamp) && !log_raw_enabled_)
        count_logged();
}

List Instrument::parse(std::string_view packet) {
    std::vector<std::string_view> fields;
    // With no separator the whole packet is one field. "a,,b" split at "," gives "a", "", "b".
    if (separator_.empty()) {
        fields.push_back(packet);
    } else {
        std::size_t start = 0;
        while (true) {
            const std::size_t end = packet.find(separator_, start);
            if (end == std::string_view::npos) {
                fields.push_back(packet.substr(start));
                break;
            }
            fields.push_back(packet.substr(start, end - start));
            start = end + separator_.size();
        }
    }
    List values;
    // Only as many values as both column and type lists allow.
    const std::size_t n = std::min(variable_columns_.size(), variable_types_.size());
    values.reserve(n);
    const auto count = static_cast<std::int64_t>(fields.size());
    for (std::size_t i = 0; i < n; ++i) {
        std::int64_t index = variable_columns_[i];
        // Negative columns count from the end: -1 with 4 fields reads field 3.
        if (index < 0)
            index += count;
        if (index < 0 || index >= count)
            throw IndexError("list index out of range");
        values.push_back(
            parse_typed_field(fields[static_cast<std::size_t>(index)], variable_types_[i]));
    }
    return values;
}

Value parse_typed_field(std::string_view field, const std::string& type) {
    // Only "int" and "float" are accepted; any other type throws ValueError, reported as a
    // configuration error.
    if (type == "int") {
        const auto v = parse_int(field);
        if (!v)
            throw ValueError("invalid literal for int(): '" + std::string(field) + "'");
        return *v;
    }
    if (type == "float") {
        const auto v = parse_double(field);
        if (!v)
            throw ValueError("could not convert string to float: '" + std::string(field) + "'");
        return *v;
    }
    throw ValueError("Variable type not supported.");
}

// ---------------------------------------------------------------- logging

void Instrument::log_start() {
    {
        std::lock_guard lock(log_mutex_);
        // The sink sends each products record to forward_products, which takes forward_mutex_
        // itself.
        if (log_prod_)
            log_prod_->set_record_sink(
                [this](std::string_view record) { forward_products(record); });
    }
    log_active_ = true;
    emit signal_.status_update();
}

void Instrument::log_stop() {
    // Cleared before taking the lock, so packets handled meanwhile stop writing before the files
    // close.
    log_active_ = false;
    emit signal_.status_update();
    std::lock_guard lock(log_mutex_);
    if (log_raw_)
        log_raw_->close();
    if (log_prod_)
        log_prod_->close();
    // Stopping during a write failure reports it closed, with the count of lost records.
    if (log_failing_)
        report_log_recovery("Logging stopped while writing the log files failed");
}

void Instrument::log_update_cfg(const Map& log_cfg) {
    log_->debug("Update loggers configuration");
    std::lock_guard lock(log_mutex_);
    log_raw_->update_cfg(log_cfg);
    log_prod_->update_cfg(log_cfg);
}

// ---------------------------------------------------------------- products on the network

void Instrument::set_udp_forward(const std::string& address) {
    replace_forwarder(address, bare_log_prefix());
}

// The new forwarder is built outside the lock; each record it sends is prefixed with the model,
// the serial number and a comma.
void Instrument::replace_forwarder(const std::string& address, const std::string& model_serial) {
    std::shared_ptr<ProductsForwarder> forwarder;
    if (!address.empty())
        forwarder = std::make_shared<ProductsForwarder>(address, model_serial + ",");
    std::lock_guard lock(forward_mutex_);
    // The one replaced ends (its rows sent) when `forwarder` goes, after the lock.
    forwarder_.swap(forwarder);
}

std::string Instrument::udp_forward() const {
    std::lock_guard lock(forward_mutex_);
    return forwarder_ ? forwarder_->address() : std::string();
}

std::optional<long long> Instrument::forward_failures() const {
    std::lock_guard lock(forward_mutex_);
    return forwarder_ ? std::optional(forwarder_->failures()) : std::nullopt;
}

void Instrument::forward_products(std::string_view record) {
    std::lock_guard lock(forward_mutex_);
    if (forwarder_)
        forwarder_->forward(record);
}

// Only IoError is caught, counted as a lost record and turned into false; other exceptions reach
// the caller.
template <typename Write> bool Instrument::guarded_write(Write&& write) {
    std::lock_guard lock(log_mutex_);
    try {
        write();
    } catch (const IoError& e) {
        report_log_failure(e);
        return false;
    }
    // A disk that fills flickers: a short record may still fit where a long one did not. The
    // failure ends once writes have worked for a second.
    if (log_failing_ && clock_->now() - last_log_failure_ >= 1.0)
        report_log_recovery("Writing the log files works again");
    return true;
}

bool Instrument::write_raw(std::string_view packet, double timestamp) {
    return guarded_write([&] { log_raw_->write_packet(packet, timestamp); });
}

bool Instrument::write_products(const List& data, double timestamp) {
    return guarded_write([&] { log_prod_->write(data, timestamp); });
}

bool Instrument::write_logs(const std::function<void()>& write) {
    return guarded_write(write);
}

// Not guarded: an IoError reaches run, which only logs it as a warning.
void Instrument::flush_logs(double now) {
    std::lock_guard lock(log_mutex_);
    log_raw_->flush(now);
    log_prod_->flush(now);
}

void Instrument::report_log_failure(const std::exception& error) {
    // Each failure counts one lost record; only the first of a run logs the error and emits the
    // signal.
    ++records_lost_;
    last_log_failure_ = clock_->now();
    if (log_failing_)
        return;
    log_failing_ = true;
    log_->error("Unable to write the log files: {}", error.what());
    emit signal_.log_failure(
        true,
        QString::fromStdString(std::string("Unable to write the log files: ") + error.what()));
}

void Instrument::report_log_recovery(const char* how) {
    // One lost record reads "...; 1 record was not written."
    const std::string text = std::string(how) + "; " + std::to_string(records_lost_) +
                             (records_lost_ == 1 ? " record was" : " records were") +
                             " not written.";
    log_failing_ = false;
    records_lost_ = 0;
    log_->warn("{}", text);
    emit signal_.log_failure(false, QString::fromStdString(text));
}

} // namespace selkora
