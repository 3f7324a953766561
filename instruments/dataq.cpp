/*
 * Drives the DATAQ module. setup checks the enabled channel list and builds one products variable
 * per channel: unit V, three decimals and equation c[channel+1], placed ahead of any configured
 * extra variables. It compiles every equation before committing anything through the base setup.
 * init_interface sends the command sequence that sets the scan list, filters and rate, then starts
 * streaming. parse places each line's voltages at their channel numbers and evaluates the compiled
 * equations on them, and close sends stop before the base close.
 */
#include "instruments/dataq.h"

#include "common/errors.h"
#include "common/number_text.h"

#include <chrono>
#include <cmath>
#include <set>
#include <thread>

namespace selkora {

// Configuration fields the base class is told to require, through required_cfg_fields.
const std::vector<std::string> DATAQ::REQUIRED_CFG_FIELDS = {
    "model", "serial_number", "module", "log_path", "log_raw", "log_products"};

namespace {

// Strips blanks, tabs, CR and LF from both ends, e.g. "  ab " gives first 2, last 3, so "ab"; an
// all-blank text gives an empty string.
std::string trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return std::string(text.substr(first, last - first + 1));
}

// True only for a list holding exactly one empty text, [""], which setup treats as an unset
// variable list.
bool is_single_empty_text(const Value& value) {
    return value.is_list() && value.as_list().size() == 1 && value.as_list()[0].is_text() &&
           value.as_list()[0].as_text().empty();
}

// Each item must be an integer from 0 to 7 and appear once, and the configured order is kept, so
// [3, 0] gives channel 3 then 0. The first bad or repeated item raises ValueError, and an empty
// list gives no channels.
std::vector<int> checked_channels(const Value& value) {
    std::vector<int> channels;
    std::set<std::int64_t> seen;
    for (const Value& item : value.as_list()) {
        const bool valid = item.is_int() && item.as_int() >= 0 && item.as_int() <= 7;
        if (!valid || !seen.insert(item.as_int()).second)
            throw ValueError("Invalid channel " + item.to_text() + " in channels enabled.");
        channels.push_back(static_cast<int>(item.as_int()));
    }
    return channels;
}

// Non-text names become empty strings so each position still matches its channel number. A missing
// or non-list key gives no names.
std::vector<std::string> channel_names(const Map& cfg) {
    std::vector<std::string> names;
    if (const Value* v = cfg.find("channels_names"); v && v->is_list())
        for (const Value& name : v->as_list())
            names.push_back(name.is_text() ? name.as_text() : std::string());
    return names;
}

List texts(const std::vector<std::string>& items) {
    return List(items.begin(), items.end());
}

// The extra list `key` of the entry, after the channels' own entries.
List joined(const Map& cfg, const char* key, List channel_part) {
    // Extra items are appended in configured order; a missing or non-list key leaves the channel
    // part as it is.
    if (const Value* v = cfg.find(key); v && v->is_list())
        for (const Value& item : v->as_list())
            channel_part.push_back(item);
    return channel_part;
}

} // namespace

std::vector<std::string> dataq_channel_columns(const std::vector<int>& channels,
                                               const std::vector<std::string>& names) {
    std::vector<std::string> columns;
    for (const int channel : channels) {
        // For channel 2 named " pH probe ": "C3", trimmed to "pH probe", then "pH_probe", giving
        // "C3_pH_probe". A channel past the end of names, or with a blank name, stays "C3".
        std::string column = "C" + std::to_string(channel + 1);
        if (static_cast<std::size_t>(channel) < names.size()) {
            std::string name = trimmed(names[static_cast<std::size_t>(channel)]);
            // A comma would split the products header.
            for (char& c : name)
                if (c == ' ' || c == ',')
                    c = '_';
            if (!name.empty())
                column += "_" + name;
        }
        columns.push_back(std::move(column));
    }
    return columns;
}

DATAQ::DATAQ(std::string uuid, Map cfg, InstrumentSignals& signal)
    : Instrument(std::move(uuid), std::move(cfg), signal, "DATAQ") {
    default_serial_baudrate = 115200;
    default_serial_timeout = 1;
}

// close sends stop first when the connection is still alive.
DATAQ::~DATAQ() {
    close();
}

void DATAQ::setup(const Map& cfg) {
    const Value* enabled = cfg.find("channels_enabled");
    // Raised before any state is touched.
    if (!enabled)
        throw ValueError("Missing field channels enabled");
    const std::vector<int> channels = checked_channels(*enabled);

    // Any key containing "variable_" whose value is [""] is dropped, so joined adds nothing for
    // it.
    Map entry = cfg;
    for (const auto& [key, value] : cfg)
        if (key.find("variable_") != std::string::npos && is_single_empty_text(value))
            entry.erase(key);
    std::vector<std::string> units, precision, equations;
    for (const int channel : channels) {
        // Channel 0 gets equation "c[1]", channel 5 gets "c[6]".
        units.emplace_back("V");
        precision.emplace_back("%.3f");
        equations.push_back("c[" + std::to_string(channel + 1) + "]");
    }
    entry["variable_names"] =
        joined(entry, "variable_names", texts(dataq_channel_columns(channels, channel_names(cfg))));
    entry["variable_units"] = joined(entry, "variable_units", texts(units));
    entry["variable_precision"] = joined(entry, "variable_precision", texts(precision));
    entry["variable_equations"] = joined(entry, "variable_equations", texts(equations));
    // These always override configured terminator and separator values.
    entry["terminator"] = Bytes{"\r"};
    entry["separator"] = Bytes{","};

    // Every equation is checked before anything changes, so a refused setup keeps the last one.
    std::vector<equation::Equation> compiled;
    // Each entry of variable_equations (channel equations plus any extras) is compiled; a non-text
    // entry is compiled from its text form.
    const List& equation_texts = entry.at("variable_equations").as_list();
    for (const Value& text : equation_texts)
        compiled.push_back(
            equation::Equation::compile(text.is_text() ? text.as_text() : text.to_text()));
    // Members are set only after the base setup returns, so if it throws, the previous channels
    // and equations remain.
    Instrument::setup(entry);
    channels_enabled_ = channels;
    variable_equations_ = to_text_list(entry.at("variable_equations"));
    equations_ = std::move(compiled);
}

bool DATAQ::send_cmd(const std::string& command) {
    // Not alive: the command is logged and dropped, and false is returned.
    if (!alive()) {
        log().warn("unable to send cmd, instrument not alive {}", command);
        return false;
    }
    log().debug("send_cmd: {}", command);
    interface_->write(command + "\r");
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // After start no reply is collected; the module's output is left to the reader.
    if (command == "start")
        return true;
    // With the default 1 s timeout the reply wait ends after 1.5 s, or sooner once a CR arrives.
    const double timeout = interface_->timeout().value_or(1.0);
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                              std::chrono::duration<double>(1.5 * timeout));
    std::string reply;
    while (reply.find('\r') == std::string::npos && std::chrono::steady_clock::now() < deadline)
        reply += interface_->read();
    if (!reply.empty()) {
        std::string shown;
        // Bytes at 0x80 and above are dropped, then NULs are trimmed from both ends; an all-NUL
        // reply logs an empty line.
        for (const char c : reply)
            if (static_cast<unsigned char>(c) < 0x80)
                shown += c;
        const auto first = shown.find_first_not_of('\0');
        shown = first == std::string::npos
                    ? std::string()
                    : shown.substr(first, shown.find_last_not_of('\0') - first + 1);
        log().info("{}", shown);
    }
    return true;
}

void DATAQ::init_interface() {
    // The order matters: stream settings first, then one scan-list slot and filter per enabled
    // channel, then rate and decimation, with start last. send_cmd results are ignored.
    for (const char* command : {"eol 0", "stop", "encode 1", "ps 0"})
        send_cmd(command);
    // Slot p gets the code of the p-th enabled channel, e.g. channels [3, 0] send "slist 0 3" and
    // "slist 1 0".
    for (std::size_t p = 0; p < channels_enabled_.size(); ++p)
        send_cmd("slist " + std::to_string(p) + " " +
                 std::to_string(SLIST[static_cast<std::size_t>(channels_enabled_[p])]));
    for (std::size_t p = 0; p < channels_enabled_.size(); ++p)
        send_cmd("filter " + std::to_string(p) + " 1");
    for (const char* command : {"srate 3000", "dec 512", "deca 10", "start"})
        send_cmd(command);
}

void DATAQ::close(bool wait_thread_join) {
    if (alive()) {
        try {
            // Written directly rather than through send_cmd, then the driver waits one interface
            // timeout (1 s by default); an IoError is only logged so the base close still runs.
            interface_->write("stop\r");
            std::this_thread::sleep_for(
                std::chrono::duration<double>(interface_->timeout().value_or(1.0)));
        } catch (const IoError& e) {
            log().warn("unable to stop instrument, {}", e.what());
        }
    }
    Instrument::close(wait_thread_join);
}

List DATAQ::parse(std::string_view packet) {
    equation::Channels c;
    // Channels that are not enabled read NaN in the equations.
    c.fill(NAN);
    std::size_t start = 0;
    // Fields map in enabled order: "1.2,3.4" with channels [3, 0] sets c[3] = 1.2 and c[0] = 3.4.
    // A line with fewer fields stops at its last one, and extra fields are ignored.
    for (std::size_t k = 0; k < channels_enabled_.size(); ++k) {
        const std::size_t end = packet.find(',', start);
        const std::string_view field = packet.substr(start, end - start);
        const auto voltage = parse_double(field);
        if (!voltage)
            throw ValueError("could not convert string to float: '" + std::string(field) + "'");
        c[static_cast<std::size_t>(channels_enabled_[k])] = *voltage;
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    List row;
    // One value per compiled equation, in variable_equations order.
    row.reserve(equations_.size());
    for (const auto& equation : equations_)
        row.emplace_back(equation.evaluate(c));
    return row;
}

} // namespace selkora
