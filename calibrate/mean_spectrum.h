#pragma once
// The mean spectrum of a head's frames, per channel, skipping not-a-number (numpy's
// nanmean(axis=0), the rows added in order).
#include "corvex/frame_table.h"

#include <span>
#include <vector>

namespace calibration {

// Of the given rows; not-a-number for a channel without a value.
std::vector<double> mean_spectrum(const corvex::FrameTable& table,
                                  std::span<const std::size_t> rows);
// Of every row.
std::vector<double> mean_spectrum(const corvex::FrameTable& table);

} // namespace calibration
