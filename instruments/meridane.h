#pragma once
// The driver of radiometers whose frames are described by Meridane telemetry definition and
// calibration files: frames are found in the stream, every byte goes to an MrdView raw file,
// frames are calibrated, plotted, shown frame by frame in the metadata table and written to one
// products file per frame type. The Corvex driver derives from it: the definition loading, the
// frame loop, the products row and the writers are virtual.
#include "codecs/meridane/instrument.h"
#include "instruments/instrument.h"
// Header only, without Qt widgets: the members the main window finds by dynamic_cast.
#include "instruments/instrument_gui_members.h"
#include "instruments/meridane_logs.h"
#include "instruments/mrd_packet.h"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

// One plotted variable: frame header, field key (the core group name for a channel) and the
// channel's position in the core group (0 otherwise).
struct TimeseriesVariable {
    std::string header;
    std::string key;
    std::size_t channel = 0;
    bool operator==(const TimeseriesVariable&) const = default;
};

class Meridane : public Instrument, public InstrumentGuiMembers {
public:
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    static inline const std::vector<std::string>& KEYS_TO_IGNORE = meridane_log::KEYS_TO_IGNORE;
    static const std::vector<std::string> KEYS_TO_NOT_DISPLAY;
    static constexpr std::size_t MAX_BUFFER_LENGTH = 262144;

    // Does not run setup (a factory calls it); `component` names the driver in the log.
    Meridane(std::string uuid, Map cfg, InstrumentSignals& signal,
             const std::string& component = "Meridane");

    void setup(const Map& cfg) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    // Cuts the stream into frames and unrecognised bytes; every byte reaches the raw log.
    void data_received(std::string_view data, double timestamp) override;
    using Instrument::handle_data;
    using Instrument::parse;
    // Decodes and calibrates the packet's frame into its values (auxiliary fields included);
    // a failed terminator or checksum check counts the packet as corrupted.
    virtual void parse(MrdPacket& packet);
    // Metadata table, time-series plot, spectrum plot and products log.
    virtual void handle_data(const MrdPacket& packet, double timestamp);

    void update_active_timeseries_variables(const std::string& name, bool selected) override;
    // "<header>_<key>" as (header, key, channel); a channel key "<group>_<wavelength>" gives the
    // group name and the wavelength's position among the trace's x values.
    TimeseriesVariable active_timeseries_unpack_variable_name(const std::string& name) const;

    const meridane::Instrument& cal() const { return *cal_; }

    // Plot and table lookups, rebuilt by setup.
    std::map<std::string, std::size_t> frame_headers_idx;   // header -> spectrum trace
    std::map<std::string, std::size_t> widget_metadata_idx; // header -> metadata row
    // The plotted variables in plotting order, guarded by active_timeseries_variables_lock.
    std::vector<TimeseriesVariable> active_timeseries_variables;
    // Set when the selection changed; the next time-series emission carries it.
    bool active_timeseries_variables_reset = false;

protected:
    // Reads the definitions named by the entry's `tdf_files` and `immersed` into a new codec.
    virtual std::unique_ptr<meridane::Instrument> load_definitions(const Map& cfg) const;
    virtual std::unique_ptr<meridane_log::RawLogger> make_raw_logger(Map& log_cfg);
    virtual std::unique_ptr<meridane_log::ProdLogger>
    make_prod_logger(Map& log_cfg, const meridane::Instrument& codec);
    // One frame: received, raw log, parse, handle_data. Any failure counts this frame as
    // corrupted and the frames behind it are still handled.
    virtual void handle_frame(MrdPacket packet, double timestamp);
    // Bytes that are not a frame: to the raw log, as an entry of their own.
    virtual void handle_unrecognised(std::string_view bytes, double timestamp);
    // A fixed-length frame refused for its terminator (its bytes went to the raw log).
    virtual void handle_refused_frame(const std::string& header);
    virtual void write_products_row(const MrdPacket& packet, double timestamp);
    // The names plotted after setup.
    virtual std::vector<std::string> default_timeseries_variables() const;
    // The profiler rule serves instruments that report pressure and tilt in an "MPR" frame.
    static bool use_profiler_rule(const std::vector<std::string>& frame_headers);

    meridane_log::RawLogger& raw_logger() const;
    meridane_log::ProdLogger& prod_logger() const;

    // The steps of handle_data, for drivers that show other values than they log.
    void emit_metadata(const MrdPacket& packet, const meridane::Parser& parser);
    void emit_timeseries(const MrdPacket& packet, double timestamp);
    void emit_spectrum(const MrdPacket& packet);

    std::unique_ptr<meridane::Instrument> cal_;

private:
    void setup_loggers(const Map& cfg, const meridane::Instrument& codec);
    void setup_spectrum_traces();
    void setup_timeseries_variables();
    void setup_metadata_table();
};

} // namespace selkora
