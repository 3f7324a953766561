#pragma once
// Raw frame tables of one Corvex profile, as read from a recording, with its identity.
#include "corvex/flags.h"
#include "corvex/frame_table.h"
#include "corvex/reference.h"
#include "corvex/velmar_data.h"

#include <optional>

namespace corvex {

struct CorvexRaw {
    std::optional<Reference> ref;
    // Head key (frame header or head name) to frame table.
    std::optional<FrameTables> instrument;
    std::optional<VelmarData> platform;
    std::optional<DataIntegrity> integrity;
};

} // namespace corvex
