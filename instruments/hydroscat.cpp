/*
 * Drives a HydroScat over a serial port by wrapping the calibration library's instrument object,
 * which reads and writes through PortChannel. setup validates the configuration and builds the
 * products variables (Depth, Voltage, then one per calibration channel). It then replaces the
 * library object and the products log and resets the plotted series. The states IDLE, START,
 * RUNNING and STOP are shared between the reader thread, which sends commands from init_interface
 * and write_to_interface, and close on another thread, which requests STOP and waits on the
 * condition variable until the reader leaves it. parse yields rows only while RUNNING, and
 * handle_data feeds the plots, aux widget and products log.
 */
#include "instruments/hydroscat.h"

#include "codecs/hydroscat/conversions.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/utc_time.h"
#include "instruments/interfaces/serial_interface.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>

namespace selkora {

const std::vector<std::string> HydroScat::REQUIRED_CFG_FIELDS = {
    "model",        "serial_number",  "module",         "log_path",          "log_raw",
    "log_products", "variable_names", "variable_units", "variable_precision"};

namespace {

using namespace std::chrono_literals;
// Waits for the active-variable lock: on timeout the reader skips the timeseries update, a GUI
// selection change is dropped and setup throws.
constexpr auto READER_LOCK_TIMEOUT = 125ms;
constexpr auto INTERFACE_LOCK_TIMEOUT = 250ms;
constexpr auto SETUP_LOCK_TIMEOUT = 500ms;
// Same order as the timings array in validated_entry, which pairs them by index.
const char* const TIMING_KEYS[] = {"start_delay", "warmup_time",    "burst_duration",
                                   "burst_cycle", "total_duration", "log_period"};

// The products log of a HydroScat: each new file begins with the calibration header lines.
class ProdLogger final : public Log {
public:
    // An empty header, used when the calibration header is off, adds no lines before the base
    // header.
    ProdLogger(Map& cfg, NewFileSignal signal_new_file, std::vector<std::string> header)
        : Log(cfg, std::move(signal_new_file)), header_(std::move(header)) {}

protected:
    void write_header() override {
        for (const std::string& line : header_)
            write_bytes(line + "\n");
        Log::write_header();
    }

private:
    std::vector<std::string> header_;
};

// 2.0 gives 2, 2.5 gives nothing, and text is parsed as an integer.
std::optional<std::int64_t> integer_of(const Value& value) {
    if (value.is_int())
        return value.as_int();
    if (value.is_double() && std::floor(value.as_double()) == value.as_double())
        return static_cast<std::int64_t>(value.as_double());
    if (value.is_text())
        return parse_int(value.as_text());
    return std::nullopt;
}

std::optional<double> number_of(const Value& value) {
    if (value.is_number())
        return value.as_double();
    if (value.is_text())
        return parse_double(value.as_text());
    return std::nullopt;
}

// Only a real boolean true counts; the text "true" reads as false.
bool flag_of(const Map& cfg, const char* key) {
    const Value* value = cfg.find(key);
    return value && value->is_bool() && value->as_bool();
}

// 12.3 gives "12.3000"; NaN prints as snprintf's nan text.
std::string four_decimals(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.4f", value);
    return text;
}

} // namespace

// The library's line channel over the driver's serial port, on the reader thread.
class HydroScat::PortChannel final : public hydroscat::LineChannel {
public:
    explicit PortChannel(HydroScat& driver) : driver_(driver) {}

    void write(std::string_view text) override { driver_.interface().write(text); }

    // Bytes accumulate across calls until a read ends with a newline; the line is then returned
    // with its newline and the buffer cleared.
    std::optional<std::string> read_line() override {
        auto* port = dynamic_cast<SerialInterface*>(&driver_.interface());
        if (!port)
            throw InterfaceException("HydroScat works over a serial interface only.");
        partial_ += port->read_until("\n");
        if (!partial_.ends_with('\n'))
            return std::nullopt;
        return std::exchange(partial_, {});
    }

    // `close` keeps the instrument alive until the stop command is answered.
    bool stopped() const override { return !driver_.alive() || !driver_.interface().is_open(); }

    // Lets the driver reclaim bytes left after a command exchange, so they are not lost.
    std::string take_partial() { return std::exchange(partial_, {}); }

private:
    HydroScat& driver_;
    std::string partial_;
};

const char* HydroScat::state_name(State state) {
    switch (state) {
    case State::IDLE:
        return "IDLE";
    case State::START:
        return "START";
    case State::RUNNING:
        return "RUNNING";
    case State::STOP:
        return "STOP";
    }
    // Reached only for a value outside the four enumerators.
    return "?";
}

HydroScat::HydroScat(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "HydroScat"),
      channel_(std::make_unique<PortChannel>(*this)) {
    default_serial_baudrate = 9600;
    default_serial_timeout = 1;
    widget_aux_data_enabled = true;
    widget_aux_data_variable_names = {"Temp. (ºC)", "Depth (m)", "Voltage (V)", "Time"};
    widget_select_channel_enabled = true;
    spectrum_plot_enabled = true;
    spectrum_plot_axis_labels = Map{{"y_label_name", "Signal"}};
    spectrum_plot_trace_names = {"beta"};
    // Gives the optional selection list a value so setup can assign through it.
    widget_active_timeseries_variables_selected.emplace();
}

HydroScat::~HydroScat() {
    close();
}

// ---------------------------------------------------------------- setup

Map HydroScat::validated_entry(const Map& cfg, hydroscat::Calibration& calibration,
                               hydroscat::Settings& settings) {
    // Problems are collected so a single ValueError reports all of them, one per line.
    std::vector<std::string> messages;
    // A missing interface key is accepted; any value other than "serial" is not.
    if (const Value* kind = cfg.find("interface");
        kind && !(kind->is_text() && kind->as_text() == "serial"))
        messages.emplace_back("HydroScat works over a serial interface only.");
    const Value* fluorescence = cfg.find("fluorescence");
    const auto level = fluorescence ? integer_of(*fluorescence) : std::nullopt;
    if (!level || *level < 0 || *level > 2)
        messages.emplace_back("fluorescence must be 0, 1, or 2");
    else
        settings.fluorescence_control = static_cast<int>(*level);
    double* const timings[] = {&settings.start_delay,    &settings.warmup_time,
                               &settings.burst_duration, &settings.burst_cycle,
                               &settings.total_duration, &settings.log_period};
    for (std::size_t k = 0; k < std::size(TIMING_KEYS); ++k) {
        const Value* value = cfg.find(TIMING_KEYS[k]);
        const auto number = value ? number_of(*value) : std::nullopt;
        // The negated test also rejects NaN.
        if (!number || !(*number >= 0))
            messages.push_back(std::string(TIMING_KEYS[k]) + " must be 0 or more");
        else
            *timings[k] = *number;
    }
    const Value* file = cfg.find("calibration_file");
    const std::string path = file && file->is_text() ? file->as_text() : std::string();
    if (path.empty() || !std::filesystem::is_regular_file(path)) {
        messages.push_back("Calibration file not found: " + path);
    } else {
        try {
            // A read failure is only logged at debug level; the channel-count check below then
            // reports the file as invalid.
            calibration = hydroscat::Calibration::read(path);
        } catch (const std::exception& e) {
            log().debug("{}", e.what());
        }
        if (calibration.num_channels() == 0)
            messages.emplace_back("Invalid HydroScat calibration file.");
    }
    if (!messages.empty()) {
        std::string text;
        for (const auto& message : messages)
            text += (text.empty() ? "" : "\n") + message;
        throw ValueError(text);
    }
    // Flags are read only once every check has passed.
    settings.burst_mode = flag_of(cfg, "burst_mode");
    settings.sleep_on_memory_full = flag_of(cfg, "sleep_on_memory_full");
    settings.output_cal_header = flag_of(cfg, "output_cal_header");

    Map entry = cfg;
    // Products row layout: Depth, Voltage, then one beta column with nine decimals per calibration
    // channel, e.g. two channels give four variables.
    List names{"Depth", "Voltage"}, units{"m", "V"}, formats{"%0.3f", "%0.3f"};
    for (const std::string& name : calibration.channel_names()) {
        names.emplace_back(name);
        units.emplace_back("beta");
        formats.emplace_back("%.9f");
    }
    entry["variable_names"] = std::move(names);
    entry["variable_units"] = std::move(units);
    entry["variable_precision"] = std::move(formats);
    entry["terminator"] = Bytes{"\r\n"};
    return entry;
}

void HydroScat::setup(const Map& cfg) {
    hydroscat::Calibration calibration;
    hydroscat::Settings settings;
    // Throws before anything changes, so a refused configuration keeps the previous driver state.
    const Map entry = validated_entry(cfg, calibration, settings);
    // The base setup closes a live connection first: the reader never sees a half-built object.
    Instrument::setup(entry);
    output_cal_header_ = settings.output_cal_header;
    hydroscat_ =
        std::make_unique<hydroscat::HydroScat>(std::move(calibration), channel_.get(), nullptr, ",",
                                               settings, diag::get("HydroScat"), true);
    channel_names_ = hydroscat_->channel_names();

    // The products log gets the entry's path, the bare prefix and the sizing and variable keys
    // that are present.
    Map log_cfg{{"path", entry.at("log_path")}, {"filename_prefix", bare_log_prefix()}};
    for (const char* key : {"length", "variable_names", "variable_units", "variable_precision"})
        if (const Value* v = entry.find(key))
            log_cfg[key] = *v;
    {
        // Held so the log is not swapped while another thread writes to it.
        std::lock_guard lock(log_mutex_);
        log_prod_ = std::make_unique<ProdLogger>(
            log_cfg, [this] { emit signal().status_update(); },
            output_cal_header_ ? hydroscat_->header_lines() : std::vector<std::string>{});
    }

    // Only "bb" names with a parseable number go to the spectrum: "bb700" at index 0 and "bb470"
    // at index 1 sort to x values [470, 700] with spectrum_order_ [1, 0].
    std::vector<std::pair<int, std::size_t>> wavelengths;
    for (std::size_t i = 0; i < channel_names_.size(); ++i)
        if (channel_names_[i].starts_with("bb"))
            if (const auto nm = parse_int(std::string_view(channel_names_[i]).substr(2)))
                wavelengths.emplace_back(static_cast<int>(*nm), i);
    std::stable_sort(wavelengths.begin(), wavelengths.end());
    spectrum_order_.clear();
    std::vector<double> x_values;
    for (const auto& [nm, index] : wavelengths) {
        x_values.push_back(nm);
        spectrum_order_.push_back(index);
    }
    spectrum_plot_x_values = {x_values};

    std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
    if (!lock.try_lock_for(SETUP_LOCK_TIMEOUT))
        throw ValueError("Unable to acquire lock to update active timeseries variables");
    widget_active_timeseries_variables_names = {"Depth", "Voltage"};
    widget_active_timeseries_variables_names.insert(widget_active_timeseries_variables_names.end(),
                                                    channel_names_.begin(), channel_names_.end());
    // Every channel starts plotted, Depth and Voltage not; the selection list starts as the
    // channel names.
    active_.assign(widget_active_timeseries_variables_names.size(), true);
    active_[0] = active_[1] = false;
    *widget_active_timeseries_variables_selected = channel_names_;
    active_timeseries_variables_reset = true;
}

// ---------------------------------------------------------------- states and commands

void HydroScat::change_state(State state) {
    // The state is swapped under the mutex, and waiters are woken after it is released.
    State previous;
    {
        std::lock_guard lock(state_mutex_);
        previous = state_.exchange(state);
        previous_state_ = previous;
    }
    state_changed_.notify_all();
    log().info("{} -> {}", state_name(previous), state_name(state));
}

// Compare-and-set: returns false and changes nothing unless the state is still `from`, so a STOP
// set by close is never overwritten.
bool HydroScat::change_state_from(State from, State to) {
    {
        std::lock_guard lock(state_mutex_);
        if (state_ != from)
            return false;
        state_ = to;
        previous_state_ = from;
    }
    state_changed_.notify_all();
    log().info("{} -> {}", state_name(from), state_name(to));
    return true;
}

void HydroScat::reclaim_partial_line() {
    buffer_ += channel_->take_partial();
}

void HydroScat::init_interface() {
    // Lets close tell whether it runs on the reader thread.
    reader_id_ = std::this_thread::get_id();
    if (state_ != State::IDLE)
        change_state(State::IDLE);
    // Configuration commands go first; the START state then makes the next write_to_interface send
    // START.
    hydroscat_->date_command();
    log().info("DATE command");
    hydroscat_->flourescence_command();
    log().info("Fluorescence command");
    hydroscat_->burst_command();
    log().info("BURST command");
    reclaim_partial_line();
    change_state(State::START);
}

void HydroScat::write_to_interface() {
    // A START without an answer raises an alarm, but the driver still moves on.
    if (state_ == State::START) {
        const bool answered = hydroscat_->start_command();
        reclaim_partial_line();
        log().info("START command");
        if (!answered) {
            log().warn("HydroScat did not answer the START command.");
            emit signal().alarm_custom(
                QStringLiteral("HydroScat did not answer the START command."),
                QStringLiteral("The data that arrive are logged. Check the instrument if none "
                               "come."));
        }
        // A close during the wait asked for STOP: that request stands.
        change_state_from(State::START, State::RUNNING);
    } else if (state_ == State::STOP) {
        const bool answered = hydroscat_->stop_command();
        reclaim_partial_line();
        log().info("STOP command");
        if (!answered)
            log().warn("HydroScat did not answer the STOP command.");
        // IDLE is set whether or not STOP was answered, which wakes a waiting close.
        change_state(State::IDLE);
    }
}

void HydroScat::close(bool wait_thread_join) {
    // On the reader thread, waiting would block the very thread that must send STOP, so close
    // skips the wait.
    const bool on_reader = std::this_thread::get_id() == reader_id_.load();
    const bool stopping = alive() && !on_reader &&
                          (change_state_from(State::RUNNING, State::STOP) ||
                           change_state_from(State::START, State::STOP));
    if (stopping) {
        // The reader sends STOP after its current read and waits for the reply.
        const auto timeout = interface().timeout().value_or(1.0);
        // With a 1 s interface timeout the wait is the library's stop-reply time plus 3 s.
        const auto bound = std::chrono::duration<double>(hydroscat::HydroScat::STOP_REPLY_TIMEOUT +
                                                         2 * timeout + 1);
        std::unique_lock lock(state_mutex_);
        // Returns once the state leaves STOP or the bound passes; the base close runs either way.
        state_changed_.wait_for(lock, bound, [this] { return state_ != State::STOP; });
    }
    Instrument::close(wait_thread_join);
}

// ---------------------------------------------------------------- packets

List HydroScat::parse(std::string_view packet) {
    // Lines outside RUNNING, or before the library object exists, yield no row.
    if (state_ != State::RUNNING || !hydroscat_)
        return {};
    const auto data = hydroscat_->calibrate_line(packet);
    if (!data)
        return {};
    // Row layout: time in Excel days, depth, then the calibrated channel values.
    List values{hydroscat::seconds_since_posix_epoch_to_excel_days(data->time), data->depth};
    values.insert(values.end(), data->values.begin(), data->values.end());
    return values;
}

void HydroScat::handle_data(const List& data, double timestamp) {
    const hydroscat::AuxData& aux = hydroscat_->aux_data();
    // Products variable k is data[k] (Depth is data[1]), except Voltage, kept from H packets.
    const auto variable = [&](std::size_t k) {
        return k == 1 ? aux.voltage : data.at(k == 0 ? 1 : k).as_double();
    };
    {
        // If the lock is busy this packet adds no timeseries point, but the spectrum, aux data and
        // log still update.
        std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
        if (lock.try_lock_for(READER_LOCK_TIMEOUT)) {
            std::vector<double> row;
            for (std::size_t k = 0; k < active_.size(); ++k)
                if (active_[k])
                    row.push_back(variable(k));
            // The reset flag is sent with one point only, then cleared.
            emit signal().new_ts_data(std::move(row), timestamp, active_timeseries_variables_reset);
            active_timeseries_variables_reset = false;
        } else {
            log().error("Unable to acquire lock to update timeseries plot");
        }
    }
    std::vector<double> spectrum;
    // Spectrum values follow wavelength order, read from data[2 + index].
    for (const std::size_t index : spectrum_order_)
        spectrum.push_back(data.at(2 + index).as_double());
    emit signal().new_spectrum_data(SpectrumData{std::move(spectrum)});
    // Aux data is shown only once the library has a time; missing temperature or depth shows as
    // nan.
    if (aux.time)
        emit signal().new_aux_data(List{
            four_decimals(aux.temperature.value_or(NAN)), four_decimals(aux.depth.value_or(NAN)),
            four_decimals(aux.voltage), format_utc(std::floor(*aux.time), "%Y-%m-%d %H:%M:%S")});
    // The products log writes every variable, whatever the plot selection.
    if (log_prod_enabled_ && log_active()) {
        List row;
        for (std::size_t k = 0; k < active_.size(); ++k)
            row.emplace_back(variable(k));
        if (write_products(row, timestamp) && !log_raw_enabled_)
            count_logged();
    }
}

// ---------------------------------------------------------------- channel selection

void HydroScat::update_active_timeseries_variables(const std::string& name, bool state) {
    std::unique_lock lock(active_timeseries_variables_lock, std::defer_lock);
    // On timeout the change is dropped; an unknown name is also ignored.
    if (!lock.try_lock_for(INTERFACE_LOCK_TIMEOUT))
        return;
    const auto& names = widget_active_timeseries_variables_names;
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return;
    active_timeseries_variables_reset = true;
    active_[static_cast<std::size_t>(it - names.begin())] = state;
    auto& selected = *widget_active_timeseries_variables_selected;
    // Rebuilt in variable order, so the selection matches active_.
    selected.clear();
    for (std::size_t k = 0; k < names.size(); ++k)
        if (active_[k])
            selected.push_back(names[k]);
}

} // namespace selkora
