#pragma once
// The driver of the dual-head Corvex radiometer. One serial line carries text spectrum frames of
// both heads (light and dark), the replies of the command console, and frames of other sensors.
// The stream is cut at frame headers and at the console prompt; frames of the configured heads
// are decoded and plotted, logged raw and as products; replies keep a copy of the instrument's
// parameters and a map of its file system, and "dump" replies are saved as files.
#include "instruments/corvex/console_reply.h"
#include "instruments/corvex/corvex_control.h"
#include "instruments/corvex/map_file_system.h"
#include "instruments/corvex/stream_split.h"
#include "instruments/meridane.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

class Corvex : public Meridane, public CorvexControl {
public:
    static const std::vector<std::string> REQUIRED_CFG_FIELDS;
    static constexpr double FILE_LENGTH_MINUTES = 1440; // one file a day
    static constexpr double COMMAND_INTERVAL = 0.5;     // seconds between checked commands
    static constexpr double SN_WARNING_INTERVAL = 60;   // seconds between serial warnings
    static constexpr long long DEFAULT_PRT_KVS_SN = 1001;
    static constexpr long long DEFAULT_SBD_KVS_SN = 1002;

    // Does not run setup (a factory calls it).
    Corvex(std::string uuid, Map cfg, CorvexSignals& signal);

    void setup(const Map& cfg) override;
    std::vector<std::string> required_cfg_fields() const override { return REQUIRED_CFG_FIELDS; }

    void data_received(std::string_view data, double timestamp) override;
    using Meridane::handle_data;
    using Meridane::parse;
    // The frame's raw values by field key, the core group as one array of counts. No
    // calibration: the plots calibrate what they show, the products row keeps the counts.
    void parse(MrdPacket& packet) override;
    void handle_data(const MrdPacket& packet, double timestamp) override;

    // A console reply (the text after a prompt, or bytes between frames); true when understood.
    bool parse_cmd(std::string_view response, double timestamp = 0);
    // Receives the file of a "dump" reply (on the reader thread, holding the line).
    void download(std::string response, double timestamp = 0);

    // --- the console, from the GUI thread
    CorvexSignals& corvex_signal() const override { return corvex_signal_; }
    bool send_cmd(const std::string& command, bool check_timing) override;
    // The serial monitor's command field: timing checked.
    bool send_cmd(const std::string& command) override { return send_cmd(command, true); }
    bool command_mode() const override { return command_mode_; }
    void set_command_mode(bool active) override;
    std::optional<Value> get_local_cfg(const std::string& key) const override;
    std::vector<std::string> local_cfg_keys() const override;
    // Stored as an integer if it reads as one, else a number, else text. With `signal`,
    // cfg_update(key) and, for FRMPRTSN and FRMSBDSN, the serial number check as a warning.
    void set_local_cfg(const std::string& key, std::string_view value, bool signal = true);
    long long get_head_kvs_sn(std::string_view side) const override;
    MapFileSystem& local_file_system() override { return local_file_system_; }

    // The heads whose frame serial number differs from the configured one, for the operator;
    // empty when all agree. `head` is "both", "FRMPRTSN" or "FRMSBDSN".
    std::string check_kvs_sn(std::string_view head, bool error_on_zero) const;
    std::string check_kvs_sn() const override { return check_kvs_sn("both", true); }

    // Where downloads go: the raw log folder.
    std::filesystem::path download_folder() const;

protected:
    std::unique_ptr<meridane::Instrument> load_definitions(const Map& cfg) const override;
    std::vector<std::string> default_timeseries_variables() const override { return {}; }

private:
    void handle_piece(const StreamPiece& piece, double timestamp);
    void handle_unregistered_frame(std::string_view header, std::string_view body,
                                   double timestamp);
    void act_on_reply(const ConsoleReply& reply);
    void judge(const std::string& command, bool ok);
    void setup_axis_labels(const Map& cfg);
    const meridane::Parser& definition_for(std::string_view header) const;

    CorvexSignals& corvex_signal_;
    // The serial monitor sees what the instrument sends, not the commands (the echo shows them).
    InterfaceSignals spy_signals_;
    long long prt_kvs_sn_ = DEFAULT_PRT_KVS_SN;
    long long sbd_kvs_sn_ = DEFAULT_SBD_KVS_SN;
    std::map<std::string, std::string> px_reg_path_; // "PRT"/"SBD" -> path
    meridane::Parser default_text_definition_;
    meridane::Parser quillet_definition_;
    StreamSplitter splitter_;
    ReplyAssembler replies_;

    std::atomic<bool> command_mode_{false};
    std::atomic<double> last_command_time_{0};
    double last_sn_warning_time_ = -SN_WARNING_INTERVAL;
    mutable std::mutex local_cfg_mutex_;
    std::map<std::string, Value> local_cfg_;
    MapFileSystem local_file_system_;
};

} // namespace selkora
