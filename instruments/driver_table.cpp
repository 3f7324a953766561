/*
 * Maps each configuration module name to a factory that builds its driver, and answers lookups
 * over that table. make_instrument reads the cfg's module, finds its factory, constructs the
 * driver and runs its setup before returning it. make_signals picks the signal set a driver is
 * built with, and the "corvex" entry refuses any set that is not CorvexSignals.
 */
#include "instruments/driver_table.h"

#include "common/errors.h"
#include "instruments/acs.h"
#include "instruments/apogee.h"
#include "instruments/corvex.h"
#include "instruments/dataq.h"
#include "instruments/hydroscat.h"
#include "instruments/hyperbb.h"
#include "instruments/lisst.h"
#include "instruments/meridane.h"
#include "instruments/nmea.h"
#include "instruments/ontrak.h"
#include "instruments/suna.h"
#include "instruments/taratsg.h"

#include <functional>
#include <map>

namespace selkora {
namespace {

using Factory =
    std::function<std::unique_ptr<Instrument>(const std::string&, const Map&, InstrumentSignals&)>;

// Wraps the Driver constructor in a uniform Factory so every table entry has the same signature.
template <typename Driver> Factory factory() {
    return [](const std::string& uuid, const Map& cfg,
              InstrumentSignals& signal) -> std::unique_ptr<Instrument> {
        return std::make_unique<Driver>(uuid, cfg, signal);
    };
}

const std::map<std::string, Factory>& drivers() {
    // A function-local static, built once on first use; std::map keeps keys sorted, so iteration
    // is alphabetical, e.g. "hydroscat" before "hyperbb" before "lisst".
    static const std::map<std::string, Factory> table = {
        {"acs", factory<ACS>()},
        {"apogee", factory<ApogeeQuantumSensor>()},
        {"corvex",
         [](const std::string& uuid, const Map& cfg,
            InstrumentSignals& signal) -> std::unique_ptr<Instrument> {
             // A null result means the caller passed a plain InstrumentSignals, not the set
             // make_signals("corvex") returns.
             auto* corvex_signal = dynamic_cast<CorvexSignals*>(&signal);
             if (!corvex_signal)
                 throw ValueError("The Corvex driver needs the Corvex signal set.");
             return std::make_unique<Corvex>(uuid, cfg, *corvex_signal);
         }},
        {"dataq", factory<DATAQ>()},
        {"generic", factory<Instrument>()},
        {"lisst", factory<LISST>()},
        {"hydroscat", factory<HydroScat>()},
        {"hyperbb", factory<HyperBB>()},
        {"meridane", factory<Meridane>()},
        {"nmea", factory<NMEA>()},
        {"ontrak", factory<Ontrak>()},
        {"sunav1", factory<SunaV1>()},
        {"sunav2", factory<SunaV2>()},
        {"taratsg", factory<TaraTSG>()},
    };
    return table;
}

} // namespace

std::vector<std::string> supported_modules() {
    std::vector<std::string> modules;
    // Names come out in the map's sorted order.
    for (const auto& [module, factory] : drivers())
        modules.push_back(module);
    return modules;
}

bool is_supported_module(const std::string& module) {
    return drivers().count(module) > 0;
}

std::unique_ptr<InstrumentSignals> make_signals(const std::string& module) {
    if (module == "corvex")
        return std::make_unique<CorvexSignals>();
    return std::make_unique<InstrumentSignals>();
}

std::unique_ptr<Instrument> make_instrument(const std::string& uuid, const Map& cfg,
                                            InstrumentSignals& signal) {
    const Value* module = cfg.find("module");
    // A missing or non-text module is handled like an unknown one.
    const auto it =
        module && module->is_text() ? drivers().find(module->as_text()) : drivers().end();
    if (it == drivers().end())
        throw UnsupportedModuleError();
    auto instrument = it->second(uuid, cfg, signal);
    // If setup throws, the exception propagates and the unique_ptr destroys the new driver.
    instrument->setup(cfg);
    return instrument;
}

} // namespace selkora
