/*
 * Turns numbers and auxiliary cells into the text the table writers use. NaN becomes an empty
 * cell, and whole counts print in decimal only below about 9.2e18, where the long long conversion
 * stays in range.
 */
#include "corvex/table_text.h"

#include "common/number_text.h"
#include "corvex/timestamps.h"

#include <cmath>

namespace corvex {

std::string number_cell(double value, bool integer) {
    if (std::isnan(value))
        return {};
    if (integer && std::abs(value) < 9.2e18)
        return std::to_string(static_cast<long long>(value));
    return selkora::format_double(value);
}

std::string cell_text(const AuxColumn& column, std::size_t row) {
    switch (column.type) {
    case ColumnType::Integer:
        return std::to_string(column.ints[row]);
    case ColumnType::Double:
        return number_cell(column.doubles[row]);
    case ColumnType::Time:
        return format_time(column.ints[row]);
    case ColumnType::Text:
        return column.texts[row];
    }
    return {};
}

} // namespace corvex
