#pragma once
// The files selkora-convert writes for Corvex recordings: one CSV file per frame table and the
// reader's metadata as JSON.
#include "common/value.h"
#include "corvex/frame_table.h"

#include <string>
#include <string_view>

namespace selkora::convert {

// A table key safe in a file name: characters outside A-Z, a-z, 0-9 as %XX of their bytes.
std::string file_name_key(std::string_view key);

// The table as CSV: DATETIME, the other auxiliary columns, the spectral columns ("LU_0",
// or "LU_400.00" for wavelengths), EXTERNAL_TIMESTAMP; CR LF line ends; quoting only where a
// cell needs it; not-a-number and not-a-time empty.
std::string table_csv(const corvex::FrameTable& table);

} // namespace selkora::convert
