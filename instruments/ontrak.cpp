/*
 * Drives an Ontrak ADU relay and acquisition box. setup checks the model's relays, event counters
 * and analog channels and derives the variable names. run initialises the device and then polls it
 * at REFRESH_RATE under device_mutex_, setting relays and reading counters and analog inputs into
 * an ADUPacket. That packet goes to handle_packet as comma-separated text; parse reads it back,
 * turning counts into flows in L/min and readings into volts, and handle_data feeds the auxiliary
 * panel and the low-flow alarm. close switches running pumps off under the same mutex before the
 * base closes, and any poll after that returns nothing.
 */
#include "instruments/ontrak.h"

#include "common/errors.h"
#include "common/number_text.h"
#include "instruments/interfaces/adu_hid_interface.h"
#include "instruments/interfaces/adu_interface.h"
#include "instruments/interfaces/interface_kinds.h"
#include "instruments/ontrak_full_scale.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace selkora {

const std::vector<std::string> Ontrak::REQUIRED_CFG_FIELDS = {
    "model",        "serial_number",  "module",         "log_path",          "log_raw",
    "log_products", "variable_names", "variable_units", "variable_precision"};

const std::vector<std::string> Ontrak::MODELS = {"ADU100", "ADU200", "ADU208", "ADU222"};

namespace {

const std::vector<std::string> RELAY_MODES = {"Switch", "Switch (one-wire)", "Switch (two-wire)",
                                              "Pump"};

// Every mode beginning with "Switch" counts as a switch, the one-wire and two-wire variants
// included.
bool is_switch(const std::string& mode) {
    return mode.starts_with("Switch");
}

std::string relay_label(const std::optional<std::string>& mode, const char* switch_name,
                        const char* pump_name, const char* other_name, int r) {
    // Anything other than a switch or pump mode, and no mode at all, gets the generic name. A pump
    // on relay 2 with "Pump(" gives "Pump(2", and the caller adds the closing bracket.
    const char* name = !mode              ? other_name
                       : is_switch(*mode) ? switch_name
                       : *mode == "Pump"  ? pump_name
                                          : other_name;
    return name + std::to_string(r);
}

std::string printed(const char* format, double value) {
    // NaN is always shown as "nan", and other values follow the given printf format.
    if (std::isnan(value))
        return "nan";
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::vector<int> int_list(const Map& cfg, const char* key, const char* missing) {
    const Value* value = cfg.find(key);
    if (!value)
        throw ValueError(missing);
    // Each item is read as an integer, and a missing key throws with the caller's message.
    return [&] {
        std::vector<int> list;
        for (const auto& item : value->as_list())
            list.push_back(static_cast<int>(item.as_int()));
        return list;
    }();
}

} // namespace

std::string ADUPacket::text() const {
    // Layout: each relay as True or False, then a timestamp and a count for each counter, then
    // each analog reading. One relay, one counter and no analog channel give "True,12.5,42".
    std::string text;
    const auto add = [&](const std::string& item) { text += (text.empty() ? "" : ",") + item; };
    for (const bool closed : relays)
        add(closed ? "True" : "False");
    for (std::size_t k = 0; k < event_counter_values.size(); ++k) {
        add(format_double(event_counter_timestamps[k]));
        add(format_double(event_counter_values[k]));
    }
    for (const double value : analog_values)
        add(format_double(value));
    return text;
}

Ontrak::Ontrak(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "Ontrak") {
    default_serial_timeout = 0.2;
    widget_aux_data_enabled = true;
    // Four panels of each kind are loaded with ids 0 to 3, eight in all. All start disabled until
    // setup enables those of the configured relays.
    widget_flow_controls_enabled.assign(4, false);
    widget_pump_controls_enabled.assign(4, false);
    for (const char* panel : {"FlowControlWidget", "PumpControlWidget"})
        for (int id = 0; id < 4; ++id) {
            widgets_to_load.emplace_back(panel);
            widgets_to_load_options.push_back(Map{{"id", std::int64_t{id}}});
        }
    // USB is used until setup_interface picks another interface.
    interface_ = get_adu_interface(make_interface("usb"));
}

Ontrak::~Ontrak() {
    // Closing switches running pumps off, so destruction does too.
    close();
}

// ---------------------------------------------------------------- setup

void Ontrak::setup_interface(const Map& cfg) {
    const Value* kind = cfg.find("interface");
    if (!kind)
        return;
    // A non-text interface value is converted to text before it is matched.
    const std::string text = kind->is_text() ? kind->as_text() : kind->to_text();
    if (text == "usb" || text == "usb-hid" || text == "serial")
        interface_ = get_adu_interface(make_interface(text));
    else if (text == "usb-aduhid")
        interface_ = std::make_unique<USBADUHIDInterface>();
    else
        throw ValueError("Invalid communication interface " + text);
}

void Ontrak::setup(const Map& cfg) {
    // Relays and counters are rebuilt below: no poll may use them meanwhile.
    if (alive())
        close();
    const Value* model_value = cfg.find("model");
    if (!model_value)
        throw ValueError("Missing field model");
    const std::string model = model_value->as_text();
    if (std::find(MODELS.begin(), MODELS.end(), model) == MODELS.end())
        throw ValueError("Model not supported. Supported models are: ADU100, ADU200, ADU208, "
                         "ADU222");
    // The relay count is 1 on ADU100, 2 on ADU222 and 4 on the other models; relays past it are
    // never read from the entry.
    const int relay_count = model == "ADU100" ? 1 : model == "ADU222" ? 2 : 4;

    std::vector<int> enabled;
    std::array<std::optional<std::string>, 4> gui_modes;
    std::array<std::shared_ptr<Relay>, 4> built;
    std::vector<bool> flow_panels(4, false), pump_panels(4, false);
    for (int r = 0; r < relay_count; ++r) {
        const Value* on = cfg.find("relay" + std::to_string(r) + "_enabled");
        // A relay is used only when its enabled value is a boolean true; a missing or non-boolean
        // value leaves it off.
        if (!on || !on->is_bool() || !on->as_bool())
            continue;
        const Value* mode_value = cfg.find("relay" + std::to_string(r) + "_mode");
        if (!mode_value)
            throw ValueError("Missing field relay" + std::to_string(r) + " mode");
        const std::string mode = mode_value->as_text();
        const bool known =
            std::find(RELAY_MODES.begin(), RELAY_MODES.end(), mode) != RELAY_MODES.end();
        const bool two_wire = mode.find("two-wire") != std::string::npos;
        // A two-wire mode also takes the next relay, so that relay must exist. On ADU222 only
        // relay 0 can use it, since relay 1 has no next relay, and ADU100 never can.
        if (!known || (two_wire && (model == "ADU100" || r + 1 >= relay_count)))
            throw ValueError(mode + " not supported by " + model + ".");
        enabled.push_back(r);
        gui_modes[r] = mode;
        // A two-wire relay is built as one coupled relay on r and r+1.
        if (two_wire)
            built[r] = std::make_shared<CoupledExpiringRelay>(r, r + 1);
        else
            built[r] = std::make_shared<Relay>(r);
        (is_switch(mode) ? flow_panels : pump_panels)[r] = true;
    }

    std::vector<int> counters;
    std::vector<double> k_factors;
    bool alarm = false;
    // Counters, k factors and the alarm setting are read for every model except ADU222; analog
    // channels are read only for ADU100.
    if (model != "ADU222") {
        counters = int_list(cfg, "event_counter_channels_enabled",
                            "Missing field event counter channels enabled");
        const Value* k = cfg.find("event_counter_k_factors");
        if (!k)
            throw ValueError("Missing field event counter k factors");
        for (const auto& item : k->as_list())
            k_factors.push_back(item.as_double());
        if (k_factors.size() != counters.size())
            throw ValueError("event_counter_k_factors must hold one k factor per counter channel");
        const Value* alarm_value = cfg.find("low_flow_alarm_enabled");
        // The low-flow alarm is on when the key is missing and off for any non-boolean value.
        alarm = !alarm_value || (alarm_value->is_bool() && alarm_value->as_bool());
    }
    std::vector<int> analog, gains;
    if (model == "ADU100") {
        analog = int_list(cfg, "analog_channels_enabled", "Missing field analog channels enabled");
        gains = int_list(cfg, "analog_channels_gains", "Missing field analog channels gains");
        if (gains.size() != analog.size())
            throw ValueError("analog_channels_gains must hold one gain per analog channel");
        // Each channel and gain pair must have a full scale, so parse can later dereference it
        // without a check.
        for (std::size_t k = 0; k < analog.size(); ++k)
            if (!adu_full_scale(analog[k], gains[k])) {
                char text[80];
                std::snprintf(text, sizeof text, "Analog channel %d has no gain %d.", analog[k],
                              gains[k]);
                throw ValueError(text);
            }
    }

    // Everything has been validated before the base setup and before any member changes, so a
    // refused entry leaves the previous configuration in place.
    Map entry = cfg;
    List names, units, formats;
    for (const int r : enabled) {
        // Names follow the enabled relays, then the counters, then the analog channels, the order
        // parse produces values in. Relay 0 as a switch gives "Switch(0)".
        names.emplace_back(relay_label(gui_modes[r], "Switch(", "Pump(", "Relay(", r) + ")");
        units.emplace_back(is_switch(*gui_modes[r]) ? "0=TOTAL|1=FILTERED" : "0=OFF|1=ON");
        formats.emplace_back("%s");
    }
    for (const int c : counters) {
        names.emplace_back("Flow(" + std::to_string(c) + ")");
        units.emplace_back("L/min");
        formats.emplace_back("%.3f");
    }
    for (const int c : analog) {
        names.emplace_back("Analog(" + std::to_string(c) + ")");
        units.emplace_back("V");
        formats.emplace_back("%.6f");
    }
    entry["variable_names"] = std::move(names);
    entry["variable_units"] = std::move(units);
    entry["variable_precision"] = std::move(formats);
    // Nothing is framed, but the base refuses an empty terminator.
    entry["terminator"] = Bytes{"\n"};
    Instrument::setup(entry);

    relays_enabled = std::move(enabled);
    relays_gui_mode = gui_modes;
    relays = built;
    widget_flow_controls_enabled = flow_panels;
    widget_pump_controls_enabled = pump_panels;
    event_counter_channels = std::move(counters);
    event_counter_k_factors = std::move(k_factors);
    // Previous read times start as NaN, so each counter's first flow is NaN.
    previous_read_times_.assign(event_counter_channels.size(), NAN);
    low_flow_alarm_enabled = alarm;
    analog_channels = std::move(analog);
    analog_gains = std::move(gains);
    // Clearing the last calibration time makes the next analog read self-calibrate.
    last_self_calibration_.reset();

    // Panel names: one per relay, two per counter (flow and status) and one per analog channel,
    // matching the values aux_values produces.
    widget_aux_data_variable_names.clear();
    for (const int r : relays_enabled)
        widget_aux_data_variable_names.push_back(
            relay_label(relays_gui_mode[r], "Switch #", "Pump #", "Relay #", r));
    for (const int c : event_counter_channels) {
        widget_aux_data_variable_names.push_back("Flow #" + std::to_string(c) + " (L/min)");
        widget_aux_data_variable_names.push_back("Flow Status #" + std::to_string(c));
    }
    for (const int c : analog_channels)
        widget_aux_data_variable_names.push_back("Analog C" + std::to_string(c) + " (V)");
}

// ---------------------------------------------------------------- connection

void Ontrak::open(const Map& parameters) {
    // A non-USB interface opens with the given parameters. A USB one is found by the vendor id and
    // the product id taken from the model's digits, so ADU208 gives 208.
    if (!interface().name().starts_with("usb"))
        return Instrument::open(parameters);
    const auto product_id = parse_int(std::string_view(model()).substr(3));
    if (std::find(MODELS.begin(), MODELS.end(), model()) == MODELS.end() || !product_id)
        throw ValueError("Model not supported.");
    Instrument::open(Map{{"vendor_id", std::int64_t{VENDOR_ID}}, {"product_id", *product_id}});
}

void Ontrak::close(bool wait_thread_join) {
    if (alive()) {
        std::string failure;
        {
            // After the exchange under way, and before any other: pumps off, nothing after it.
            std::lock_guard lock(device_mutex_);
            // This is set under the mutex, so a poll waiting for the mutex returns an empty packet
            // instead of setting relays again.
            pumps_switched_off_ = true;
            for (const int r : relays_enabled) {
                // Only pump relays are opened. One whose cached state is already false is left
                // alone; any other, an unknown state included, is opened now.
                if (relays_gui_mode[r] != "Pump" || relays[r]->cached() == false)
                    continue;
                try {
                    relays[r]->open_now(interface());
                } catch (const std::exception& e) {
                    log().error("Unable to switch pump {} off: {}", r, e.what());
                    failure += (failure.empty() ? "" : "\n") + std::string(e.what());
                }
            }
        }
        // Failures are gathered and raised as one alarm after the mutex is released.
        if (!failure.empty())
            emit signal().alarm_custom(QStringLiteral("Pumps may still be running."),
                                       QString::fromStdString(failure));
    }
    Instrument::close(wait_thread_join);
}

void Ontrak::init_interface() {
    std::lock_guard lock(device_mutex_);
    // Clearing the flag lets polls work again after the device is reopened.
    pumps_switched_off_ = false;
    const std::string cpa = "CPA1111";
    // A short write throws, and run turns an IoError from here into an alarm and a close.
    if (interface().write(cpa) != cpa.size())
        throw InterfaceException("The ADU did not take the command CPA1111.");
    // Each counter is read once here and the reply discarded.
    for (const int c : event_counter_channels)
        query("RC" + std::to_string(c));
    const double t = clock().now();
    for (const int r : relays_enabled) {
        Relay& relay = *relays[r];
        relay.reset();
        relay.read(interface());
        // Pump relays get hourly_skip_before one hour from now and other relays zero; every
        // relay's interval starts now.
        relay.hourly_skip_before = relays_gui_mode[r] == "Pump" ? t + 3600 : 0;
        relay.interval_start = t;
    }
    // A reading after a reconnection counts from here, not over the gap.
    previous_read_times_.assign(event_counter_channels.size(), NAN);
    alarm_started_ = alarm_on_ = false;
    low_count_ = not_low_count_ = 0;
}

std::optional<std::int64_t> Ontrak::query(const std::string& command,
                                          const std::function<void()>& on_written) {
    const auto value = adu_query(interface(), command, on_written);
    // any_reply_ records whether any query this cycle got a value, which run uses for its data
    // timeout.
    any_reply_ = any_reply_ || value.has_value();
    return value;
}

// ---------------------------------------------------------------- polling

ADUPacket Ontrak::poll() {
    std::lock_guard lock(device_mutex_);
    ADUPacket packet;
    // After close has switched the pumps off, polls return an empty packet, which run does not
    // pass on.
    if (pumps_switched_off_)
        return packet;
    packet.relays = set_relays(clock().now());
    read_event_counters(packet);
    read_analog(packet);
    return packet;
}

std::vector<bool> Ontrak::set_relays(double t) {
    std::vector<bool> positions;
    for (const int r : relays_enabled)
        positions.push_back(relays[r]->set(interface(), t));
    return positions;
}

void Ontrak::read_event_counters(ADUPacket& packet) {
    for (const int c : event_counter_channels) {
        // The counter's timestamp is taken when the command is written, through on_written, not
        // when the reply arrives.
        const auto value = query("RC" + std::to_string(c),
                                 [&] { packet.event_counter_timestamps.push_back(clock().now()); });
        packet.event_counter_values.push_back(value ? static_cast<double>(*value) : NAN);
    }
}

void Ontrak::read_analog(ADUPacket& packet) {
    if (analog_channels.empty())
        return;
    const double t = clock().now();
    char letter = 'N';
    // The letter is C, to self-calibrate, on the first read and then whenever
    // SELF_CALIBRATION_INTERVAL has passed, and N otherwise. Channel 1 with gain 2 sends "RUC12"
    // when calibration is due and "RUN12" otherwise.
    if (!last_self_calibration_ || t - *last_self_calibration_ > SELF_CALIBRATION_INTERVAL) {
        letter = 'C';
        last_self_calibration_ = t;
        log().debug("Self-calibrating analog channel(s).");
    }
    for (std::size_t k = 0; k < analog_channels.size(); ++k) {
        const auto value = query(std::string("RU") + letter + std::to_string(analog_channels[k]) +
                                 std::to_string(analog_gains[k]));
        // A query without a value records NaN, keeping one value per channel.
        packet.analog_values.push_back(value ? static_cast<double>(*value) : NAN);
    }
}

void Ontrak::sleep_until(std::chrono::steady_clock::time_point deadline) const {
    using namespace std::chrono_literals;
    // In short steps, so that a close is not kept waiting.
    for (auto now = std::chrono::steady_clock::now(); alive() && now < deadline;
         now = std::chrono::steady_clock::now())
        std::this_thread::sleep_for(
            std::min<std::chrono::steady_clock::duration>(20ms, deadline - now));
}

void Ontrak::run() {
    // If the interface is not open, initialisation is skipped; the loop below then ends at once
    // and the instrument closes.
    if (interface().is_open()) {
        try {
            init_interface();
        } catch (const IoError& e) {
            log().error("{}", e.what());
            raise_alarm(true);
            close(false);
            return;
        }
    }
    double last_reply = clock().now();
    bool timed_out = false;
    while (alive() && interface().is_open()) {
        const auto cycle_start = std::chrono::steady_clock::now();
        ADUPacket packet;
        any_reply_ = false;
        try {
            packet = poll();
        } catch (const IoError& e) {
            // An error is alarmed only while the instrument is still alive, so a read failing
            // during a close raises nothing.
            if (alive()) {
                log().error("{}", e.what());
                raise_alarm(true);
            }
            break;
        }
        const double timestamp = clock().now();
        if (!packet.empty()) {
            try {
                handle_packet(packet.text(), timestamp);
            } catch (const std::exception& e) {
                log().warn("{}", e.what());
            }
        }
        try {
            flush_logs(timestamp);
        } catch (const IoError& e) {
            log().warn("{}", e.what());
        }
        // The data timeout applies only when each cycle asks for something; relays alone produce
        // no replies.
        const bool asks = !event_counter_channels.empty() || !analog_channels.empty();
        if (any_reply_) {
            last_reply = timestamp;
            if (timed_out) {
                timed_out = false;
                raise_alarm(false);
            }
        } else if (asks && !timed_out && timestamp - last_reply > DATA_TIMEOUT) {
            log().error("No data received during the past {:.2f} seconds", timestamp - last_reply);
            timed_out = true;
            raise_alarm(true);
        }
        // Each cycle lasts 1/REFRESH_RATE seconds from its start, so time spent polling is
        // subtracted. At a rate of 2 and a 0.1 s poll, the loop sleeps 0.4 s.
        sleep_until(cycle_start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                      std::chrono::duration<double>(1 / REFRESH_RATE)));
    }
    close(false);
}

// ---------------------------------------------------------------- readings

List Ontrak::parse(std::string_view packet) {
    std::vector<std::string_view> fields;
    // Fields are split on commas; an empty field does not parse and becomes NaN.
    for (std::size_t start = 0;;) {
        const std::size_t end = packet.find(',', start);
        fields.push_back(packet.substr(start, end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    const std::size_t relays_n = relays_enabled.size();
    const std::size_t counters_n = event_counter_channels.size();
    // Two relays, one counter and no analog channel expect 4 fields, such as "True,False,12.5,40".
    if (fields.size() != relays_n + 2 * counters_n + analog_channels.size())
        throw ValueError("Reading does not match the configuration.");
    const auto number = [&](std::size_t k) { return parse_double(fields[k]).value_or(NAN); };
    List values;
    for (std::size_t k = 0; k < relays_n; ++k)
        values.emplace_back(fields[k] == "True");
    for (std::size_t k = 0; k < counters_n; ++k) {
        const double t = number(relays_n + 2 * k), v = number(relays_n + 2 * k + 1);
        const double p = previous_read_times_[k];
        // Flow in L/min: counts over the k factor give gallons, LITERS_PER_GALLON turns them into
        // liters, and that is divided by the minutes since the previous read. 100 counts with k
        // 1000 read 30 s apart give 0.1 gallon times LITERS_PER_GALLON over 0.5 min. A counter
        // with no previous time gives NaN.
        values.emplace_back(std::isnan(p) ? NAN
                                          : v / event_counter_k_factors[k] * LITERS_PER_GALLON /
                                                ((t - p) / 60));
        previous_read_times_[k] = t;
    }
    for (std::size_t k = 0; k < analog_channels.size(); ++k)
        values.emplace_back(number(relays_n + 2 * counters_n + k) / ADC_FULL_SCALE *
                            *adu_full_scale(analog_channels[k], analog_gains[k]));
    return values;
}

void Ontrak::handle_data(const List& data, double timestamp) {
    Instrument::handle_data(data, timestamp);
    std::vector<double> flows;
    for (std::size_t k = 0; k < event_counter_channels.size(); ++k)
        flows.push_back(data.at(relays_enabled.size() + k).as_double());
    if (low_flow_alarm_enabled)
        update_low_flow_alarm(flows);
    emit signal().new_aux_data(aux_values(data, flows));
}

List Ontrak::aux_values(const List& data, const std::vector<double>& flows) const {
    List aux;
    for (std::size_t k = 0; k < relays_enabled.size(); ++k) {
        const bool closed = data.at(k).as_bool();
        if (is_switch(relays_gui_mode[relays_enabled[k]].value_or("")))
            aux.emplace_back(closed ? "Filter" : "Total");
        else
            aux.emplace_back(closed ? "On" : "Off");
    }
    // Each counter adds its flow with two decimals and a status: CRITICAL below 1 or while the
    // low-flow alarm is on, UNKNOWN for NaN, WARNING below 2, OK otherwise.
    for (const double flow : flows) {
        aux.emplace_back(printed("%.2f", flow));
        // A flow that cannot be computed is never shown as good.
        if (alarm_on_ || flow < 1.0)
            aux.emplace_back("CRITICAL");
        else if (std::isnan(flow))
            aux.emplace_back("UNKNOWN");
        else
            aux.emplace_back(flow < 2.0 ? "WARNING" : "OK");
    }
    const std::size_t first_analog = relays_enabled.size() + flows.size();
    for (std::size_t k = 0; k < analog_channels.size(); ++k)
        aux.emplace_back(printed("%.4f", data.at(first_analog + k).as_double()));
    return aux;
}

void Ontrak::update_low_flow_alarm(const std::vector<double>& flows) {
    bool low = false;
    // Nothing counts until some flow exceeds 0.1 L/min, and the reading that starts the alarm
    // counts as not low.
    if (!alarm_started_) {
        if (std::none_of(flows.begin(), flows.end(), [](double f) { return f > 0.1; }))
            return;
        alarm_started_ = true;
    } else {
        // After that, a reading is low when any flow is below 2 L/min; a NaN flow never counts as
        // low.
        low = std::any_of(flows.begin(), flows.end(), [](double f) { return f < 2.0; });
    }
    if (low) {
        ++low_count_;
        not_low_count_ = 0;
    } else {
        low_count_ = 0;
        ++not_low_count_;
    }
    // The alarm fires once more than LOW_FLOW_READINGS low readings have come in a row. It stays
    // on here until init_interface clears it.
    if (!alarm_on_ && low_count_ > LOW_FLOW_READINGS) {
        alarm_on_ = true;
        emit signal().alarm_custom(
            QStringLiteral("Low flow (<2 L/min)."),
            QStringLiteral("Possible issues:\n"
                           "    - filter is full, replace filter\n"
                           "    - pump is too slow, adjust back pressure\n"));
    }
}

} // namespace selkora
