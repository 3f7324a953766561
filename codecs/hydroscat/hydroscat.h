#pragma once
// A HydroScat backscattering sensor and fluorometer: its configuration, start and stop commands
// over a line channel, the calibration of its raw packets into named values, the latest
// housekeeping values, and the stand-alone conversion of raw lines into calibrated rows.
#include "codecs/hydroscat/calibration.h"
#include "codecs/hydroscat/sensor_base.h"
#include "common/value.h"

#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hydroscat {

struct Settings {
    bool serial_mode = false; // the channel is the instrument's port
    bool burst_mode = false;
    bool sleep_on_memory_full = false;
    int fluorescence_control = 0; // 0, 1 or 2
    double start_delay = 0;       // s
    double warmup_time = 0;       // s
    double burst_duration = 0;    // s
    double burst_cycle = 0;       // min
    double total_duration = 0;    // min
    double log_period = 0;        // s
    bool output_cal_header = false;
};

// The latest housekeeping values; time, depth and temperature are unknown until a D or T packet.
struct AuxData {
    std::optional<double> time;        // seconds since 1970
    std::optional<double> depth;       // m
    double voltage = 0;                // V, from the last H packet
    std::optional<double> temperature; // degC
};

// What a conversion run did: rows written and packet lines refused (checksum or malformed).
struct ConversionCounts {
    std::size_t records = 0;
    std::size_t skipped = 0;
};

class HydroScat : public SensorBase {
public:
    // Input ends at a line beginning with this text, except in serial mode.
    static constexpr std::string_view END_OF_INPUT = "'End of cast";
    // The start reply comes after the start delay; these bound the waits beyond it.
    static constexpr double START_REPLY_MARGIN = 10;
    static constexpr double STOP_REPLY_TIMEOUT = 5;

    // `now` gives the time the DATE command sets (seconds since 1970 UTC). In serial mode the
    // instrument's input is discarded and its clock set at once.
    HydroScat(Calibration calibration, LineChannel* in_out, std::ostream* out, std::string sep,
              Settings settings, std::shared_ptr<spdlog::logger> logger, bool verbose,
              std::function<double()> now = {});

    const Calibration& config() const { return calibration_; }
    std::size_t num_channels() const { return calibration_.num_channels(); }
    std::vector<std::string> channel_names() const { return calibration_.channel_names(); }
    const AuxData& aux_data() const { return aux_data_; }
    const ConversionCounts& counts() const { return counts_; }

    void init_serial();
    // The instrument clock runs in UTC: packet times are seconds since 1970.
    void date_command();
    void flourescence_command();
    void burst_command();
    // True when the instrument answered within its bound (start delay + START_REPLY_MARGIN for
    // START, STOP_REPLY_TIMEOUT for STOP) and before the channel stopped.
    bool start_command();
    bool stop_command();

    // The products header: the calibration sections (with output_cal_header), then
    // "[ColumnHeadings]", the column names and "[Data]".
    std::vector<std::string> header_lines() const;

    // A D or T line calibrated (also updating the housekeeping values); an H line only updates
    // the voltage and gives nullopt, as does any line that is not a packet. ChecksumError or
    // ValueError for a damaged packet or an unusable calibration value.
    std::optional<CalibratedData> calibrate_line(std::string_view line);
    // The same as a record: Time (spreadsheet days), Depth and each channel by name for D and T;
    // the housekeeping record without its Checksum for H; nullopt for other lines.
    std::optional<selkora::Map> rawline2datadict(std::string_view line);
    selkora::Map raw2datadict(const DataPacket& packet);
    // A D or T line's row: Time, Depth and the channel values joined by `sep`, shortest text.
    std::optional<std::string> rawline2dataline(std::string_view line);
    // Reads one line and converts it: the line (nullopt at the end of input) and its row.
    std::pair<std::optional<std::string>, std::optional<std::string>> next();

    // Converts the channel's lines to `out` under the header lines until the end-of-input
    // line (not in serial mode) or the end of the input; a damaged packet is counted and
    // skipped. In serial mode the instrument is started first.
    void run() override;

private:
    selkora::Map record_of(const CalibratedData& data) const;
    std::string row_of(const CalibratedData& data) const;

    Calibration calibration_;
    Settings settings_;
    std::function<double()> now_;
    AuxData aux_data_;
    ConversionCounts counts_;
};

} // namespace hydroscat
