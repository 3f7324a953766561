/*
 * Registers each signal payload type by name so queued connections can carry it between threads.
 */
#include "instruments/signals.h"

namespace selkora {

void register_signal_types() {
    qRegisterMetaType<std::vector<double>>("std::vector<double>");
    qRegisterMetaType<SpectrumData>("selkora::SpectrumData");
    qRegisterMetaType<List>("selkora::List");
    qRegisterMetaType<MetaData>("selkora::MetaData");
    qRegisterMetaType<Map>("selkora::Map");
}

} // namespace selkora
