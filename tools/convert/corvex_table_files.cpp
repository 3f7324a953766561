/*
 * Renders a Corvex frame table as CSV text and escapes table keys for use in file names.
 * `table_csv` writes a header line, then one line per row. Auxiliary columns come first, with
 * DATETIME leading, then the spectral channels, then any EXTERNAL_TIMESTAMP columns last. Lines
 * end with CRLF. The column order comes from `aux_order`, and `channel_name` labels the spectral
 * columns.
 */
#include "tools/convert/corvex_table_files.h"

#include "common/csv_field.h"
#include "common/errors.h"
#include "corvex/table_text.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace selkora::convert {
namespace {

// Integer channels become "GROUP_N"; wavelengths get two decimals, so 412.3 gives "GROUP_412.30".
// A channel of any other kind is labelled with the group alone.
std::string channel_name(const std::string& group, const corvex::Channel& channel) {
    if (const auto* number = std::get_if<std::int64_t>(&channel))
        return group + "_" + std::to_string(*number);
    if (const auto* wavelength = std::get_if<double>(&channel)) {
        char text[64];
        std::snprintf(text, sizeof text, "%.2f", *wavelength);
        return group + "_" + text;
    }
    return group;
}

// Auxiliary column indices in output order: DATETIME first, EXTERNAL_TIMESTAMP last.
std::vector<std::size_t> aux_order(const corvex::FrameTable& table, bool before_spectra) {
    // `before_spectra` takes every key except EXTERNAL_TIMESTAMP and moves DATETIME columns to the
    // front; otherwise only EXTERNAL_TIMESTAMP columns are taken.
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < table.auxiliary.size(); ++i) {
        const std::string& key = table.auxiliary[i].key;
        if (before_spectra ? key != "EXTERNAL_TIMESTAMP" : key == "EXTERNAL_TIMESTAMP")
            order.push_back(i);
    }
    if (before_spectra)
        std::stable_partition(order.begin(), order.end(),
                              [&](std::size_t i) { return table.auxiliary[i].key == "DATETIME"; });
    return order;
}

} // namespace

// ASCII letters and digits are kept, and every other byte becomes %XX in uppercase hex, so "a b"
// gives "a%20b". The four-char buffer holds three characters and the terminator.
std::string file_name_key(std::string_view key) {
    std::string out;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
            (byte >= '0' && byte <= '9')) {
            out += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
            out += escaped;
        }
    }
    return out;
}

std::string table_csv(const corvex::FrameTable& table) {
    const auto first = aux_order(table, true);
    const auto last = aux_order(table, false);
    std::string text;
    std::string line;
    const auto end_line = [&] {
        text += line;
        text += "\r\n";
        line.clear();
    };
    // The header separator depends on the line being non-empty. Data rows use a flag instead, so
    // an empty leading cell still gets its comma.
    const auto separate = [&] {
        if (!line.empty())
            line += ',';
    };
    for (const std::size_t i : first) {
        separate();
        append_csv_field(line, table.auxiliary[i].key);
    }
    for (const auto& channel : table.channels) {
        separate();
        append_csv_field(line, channel_name(table.spectral_group, channel));
    }
    for (const std::size_t i : last) {
        separate();
        append_csv_field(line, table.auxiliary[i].key);
    }
    end_line();
    for (std::size_t r = 0; r < table.rows(); ++r) {
        bool first_cell = true;
        const auto next = [&] {
            if (!first_cell)
                line += ',';
            first_cell = false;
        };
        for (const std::size_t i : first) {
            next();
            append_csv_field(line, corvex::cell_text(table.auxiliary[i], r));
        }
        for (const double value : table.row(r)) {
            next();
            // Numbers go in unquoted, formatted by `number_cell` according to `integer_counts`.
            line += corvex::number_cell(value, table.integer_counts);
        }
        for (const std::size_t i : last) {
            next();
            append_csv_field(line, corvex::cell_text(table.auxiliary[i], r));
        }
        end_line();
    }
    return text;
}

} // namespace selkora::convert
