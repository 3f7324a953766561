#pragma once
// What the Corvex panels and the headless console need of the driver: the console, its mode,
// the mirrored parameters, the heads' serial numbers and the file system map. The driver
// implements it; the panels depend on nothing more.
#include "common/value.h"
#include "instruments/corvex/map_file_system.h"
#include "instruments/signals.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace selkora {

class CorvexControl {
public:
    virtual ~CorvexControl() = default;

    virtual CorvexSignals& corvex_signal() const = 0;
    // Sends one console command; false (with a warning signal) when it was refused. With
    // `check_timing`, a command less than 0.5 s after the previous one is refused.
    virtual bool send_cmd(const std::string& command, bool check_timing) = 0;
    virtual bool command_mode() const = 0;
    // Emits toggle_command_mode when the mode changes.
    virtual void set_command_mode(bool active) = 0;
    // The instrument's parameter as last read or set, or nullopt when unknown.
    virtual std::optional<Value> get_local_cfg(const std::string& key) const = 0;
    virtual std::vector<std::string> local_cfg_keys() const = 0;
    // The port serial number for "PRT", the starboard one otherwise.
    virtual long long get_head_kvs_sn(std::string_view side) const = 0;
    virtual MapFileSystem& local_file_system() = 0;
};

} // namespace selkora
