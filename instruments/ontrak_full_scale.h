#pragma once
// The unipolar full-scale voltage of an ADU100 analog channel at a gain (header only, so that the
// simulator answers with the same table).
#include <optional>

namespace selkora {

inline std::optional<double> adu_full_scale(int channel, int gain) {
    if ((channel == 0 || channel == 1) && gain >= 0 && gain <= 7)
        return 2.5 / (1 << gain);
    if (channel == 2 && gain == 1)
        return 10;
    if (channel == 2 && gain == 2)
        return 5;
    return std::nullopt;
}

} // namespace selkora
