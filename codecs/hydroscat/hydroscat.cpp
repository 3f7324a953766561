/*
 * Drives a HydroScat over a line channel and converts its packets. The command methods build
 * comma-separated instrument commands from Settings. The conversion methods unpack a line, route H
 * packets to the voltage and D or T packets through the calibration, and record the latest time,
 * depth and temperature in aux_data_. run() writes the header, then loops over next() until the
 * input ends, counting written rows and refused lines in counts_.
 */
#include "codecs/hydroscat/hydroscat.h"

#include "codecs/hydroscat/blanks.h"
#include "codecs/hydroscat/conversions.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "common/utc_time.h"

#include <algorithm>
#include <cctype>

namespace hydroscat {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::string flag(bool value) {
    return value ? "1" : "0";
}

// A calibration value as the header shows it: cut before "//", then before "(".
std::string header_value(const std::string& value) {
    // For example, "2.5(ohm)//note" is cut to "2.5(ohm)" and then to "2.5". Blanks before the cut
    // point are kept, so "1.2 // x" gives "1.2 ".
    std::string cut = value.substr(0, value.find("//"));
    return cut.substr(0, cut.find('('));
}

} // namespace

HydroScat::HydroScat(Calibration calibration, LineChannel* in_out, std::ostream* out,
                     std::string sep, Settings settings, std::shared_ptr<spdlog::logger> logger,
                     bool verbose, std::function<double()> now)
    : SensorBase(in_out, out, std::move(sep), std::move(logger), verbose),
      calibration_(std::move(calibration)), settings_(settings),
      now_(now ? std::move(now) : selkora::now_utc_seconds) {
    if (settings_.serial_mode)
        init_serial();
}

// ---------------------------------------------------------------- commands

void HydroScat::init_serial() {
    // Whatever the channel already holds is dropped before DATE is sent, so the clock is set on a
    // channel with no leftover input.
    consume_available();
    date_command();
}

void HydroScat::date_command() {
    // The instrument expects month/day/year hour:minute:second.
    command_response("DATE," + selkora::format_utc(now_(), "%m/%d/%Y %H:%M:%S"));
}

void HydroScat::flourescence_command() {
    command_response("FL," + std::to_string(settings_.fluorescence_control));
}

void HydroScat::burst_command() {
    using selkora::format_double;
    const Settings& s = settings_;
    // Fields in order: burst flag, warm-up, burst duration, burst cycle, total duration, log
    // period, start delay, a fixed 0, and the sleep-on-full flag. Each number is written with
    // format_double.
    command_response("BURST," + flag(s.burst_mode) + "," + format_double(s.warmup_time) + "," +
                     format_double(s.burst_duration) + "," + format_double(s.burst_cycle) + "," +
                     format_double(s.total_duration) + "," + format_double(s.log_period) + "," +
                     format_double(s.start_delay) + ",0," + flag(s.sleep_on_memory_full));
}

bool HydroScat::start_command() {
    // The instrument answers only after its start delay, so the wait is that delay plus the
    // margin. For example, a 30 s delay allows 40 s for either reply.
    return command_response("START," + selkora::format_double(settings_.start_delay),
                            {"'Sampling starts in 1 second", "HS\\d"},
                            settings_.start_delay + START_REPLY_MARGIN)
        .has_value();
}

bool HydroScat::stop_command() {
    return command_response("STOP", {"'Sampling stopped."}, STOP_REPLY_TIMEOUT).has_value();
}

// ---------------------------------------------------------------- header

std::vector<std::string> HydroScat::header_lines() const {
    std::vector<std::string> lines;
    if (settings_.output_cal_header) {
        for (const IniSection& section : calibration_.ini().sections()) {
            const std::string name = lower(section.name);
            // A section is left out when its lowercased name contains "default" or "end" anywhere,
            // so "Defaults" and "END" are both dropped.
            if (name.find("default") != std::string::npos || name.find("end") != std::string::npos)
                continue;
            lines.push_back("[" + section.name + "]");
            for (const auto& [key, value] : section.items)
                lines.push_back(lower(key) + "=" + header_value(value));
        }
    }
    lines.emplace_back("[ColumnHeadings]");
    std::string headings = "Time,Depth";
    for (const std::string& name : channel_names())
        headings += "," + (name.starts_with("bb") || name.starts_with("fl") ? "beta" + name : name);
    lines.push_back(std::move(headings));
    lines.emplace_back("[Data]");
    return lines;
}

// ---------------------------------------------------------------- conversion

std::optional<CalibratedData> HydroScat::calibrate_line(std::string_view line) {
    const std::optional<Packet> packet = unpack(line);
    if (!packet)
        return std::nullopt;
    if (const auto* h = std::get_if<HousekeepingPacket>(&*packet)) {
        // The highest of the three supply readings is reported; for example, 118, 120 and 0 tenths
        // give 12.0 V.
        aux_data_.voltage = voltage(std::max({h->vsup_a, h->vsup_b, h->vback}));
        return std::nullopt;
    }
    // calibrate throws before the assignments below, so a failing packet leaves the previous
    // housekeeping values in place.
    CalibratedData data = calibration_.calibrate(std::get<DataPacket>(*packet));
    aux_data_.time = data.time;
    aux_data_.depth = data.depth;
    aux_data_.temperature = data.temperature;
    return data;
}

selkora::Map HydroScat::record_of(const CalibratedData& data) const {
    selkora::Map record;
    // The time is converted to spreadsheet days: 0 s gives day 25569, and 86400 s gives 25570.
    record["Time"] = seconds_since_posix_epoch_to_excel_days(data.time);
    record["Depth"] = data.depth;
    const auto& channels = calibration_.channels();
    for (std::size_t i = 0; i < channels.size(); ++i)
        record[channels[i].name] = data.values[i];
    return record;
}

std::optional<selkora::Map> HydroScat::rawline2datadict(std::string_view line) {
    const std::optional<Packet> packet = unpack(line);
    if (!packet)
        return std::nullopt;
    if (const auto* data = std::get_if<DataPacket>(&*packet))
        return raw2datadict(*data);
    const auto& h = std::get<HousekeepingPacket>(*packet);
    aux_data_.voltage = voltage(std::max({h.vsup_a, h.vsup_b, h.vback}));
    selkora::Map record = to_record(*packet);
    selkora::Map without_checksum;
    // The Checksum entry is dropped; every other housekeeping field is moved across unchanged.
    for (auto& [key, value] : record)
        if (key != "Checksum")
            without_checksum[key] = std::move(value);
    return without_checksum;
}

selkora::Map HydroScat::raw2datadict(const DataPacket& packet) {
    const CalibratedData data = calibration_.calibrate(packet);
    aux_data_.time = data.time;
    aux_data_.depth = data.depth;
    aux_data_.temperature = data.temperature;
    return record_of(data);
}

std::string HydroScat::row_of(const CalibratedData& data) const {
    std::string row = selkora::format_double(seconds_since_posix_epoch_to_excel_days(data.time));
    row += sep_ + selkora::format_double(data.depth);
    for (const double value : data.values)
        row += sep_ + selkora::format_double(value);
    return row;
}

std::optional<std::string> HydroScat::rawline2dataline(std::string_view line) {
    const std::optional<CalibratedData> data = calibrate_line(line);
    if (!data)
        return std::nullopt;
    return row_of(*data);
}

std::pair<std::optional<std::string>, std::optional<std::string>> HydroScat::next() {
    std::optional<std::string> line = in_out_->read_line();
    if (!line)
        return {};
    // The returned line is the trimmed one, so the END_OF_INPUT test in run() and the unpacking
    // both see it without a trailing CR or blanks.
    line = std::string(trim_end(*line));
    std::optional<std::string> row = rawline2dataline(*line);
    return {std::move(line), std::move(row)};
}

void HydroScat::run() {
    if (settings_.serial_mode)
        start_command();
    if (out_)
        for (const std::string& line : header_lines())
            *out_ << line << '\n';
    // Counts cover only this run.
    counts_ = {};
    while (true) {
        std::pair<std::optional<std::string>, std::optional<std::string>> converted;
        try {
            converted = next();
        } catch (const selkora::ValueError&) {
            ++counts_.skipped;
            continue;
        }
        const auto& [line, row] = converted;
        // When no line is available, the loop waits for the next one until the channel reports it
        // has stopped.
        if (!line) {
            if (in_out_->stopped())
                break;
            continue;
        }
        // In serial mode an "'End of cast" line does not end the loop; only the channel stopping
        // does.
        if (!settings_.serial_mode && line->starts_with(END_OF_INPUT))
            break;
        // H packets and non-packet lines produce no row, so they count neither as records nor as
        // skipped.
        if (row) {
            if (out_)
                *out_ << *row << '\n';
            ++counts_.records;
        }
    }
    if (out_)
        out_->flush();
}

} // namespace hydroscat
