#pragma once
// The drivers by configuration `module`, and the signal set each reports through.
#include "common/errors.h"
#include "common/value.h"
#include "instruments/instrument.h"

#include <memory>
#include <string>
#include <vector>

namespace selkora {

class UnsupportedModuleError : public ValueError {
public:
    UnsupportedModuleError() : ValueError("Instrument module not supported") {}
};

// The modules a driver exists for, in table order.
std::vector<std::string> supported_modules();
bool is_supported_module(const std::string& module);

// CorvexSignals for "corvex", InstrumentSignals for every other module.
std::unique_ptr<InstrumentSignals> make_signals(const std::string& module);

// Builds the driver of `cfg`'s module and runs its setup. Throws UnsupportedModuleError for an
// unknown module, and whatever the driver's setup throws.
std::unique_ptr<Instrument> make_instrument(const std::string& uuid, const Map& cfg,
                                            InstrumentSignals& signal);

} // namespace selkora
