// CorvexData as CSV: a metadata file and one file per head, or a zip archive of them.
#include "common/atomic_file.h"
#include "common/csv_field.h"
#include "common/diag_log.h"
#include "common/errors.h"
#include "common/number_text.h"
#include "corvex/corvex_data.h"
#include "corvex/product_file.h"
#include "corvex/table_text.h"
#include "corvex/timestamps.h"

#include <unistd.h>
#include <zip.h>

#include <cmath>
#include <cstdio>

namespace corvex {
namespace {

namespace fs = std::filesystem;

// Integers are written in decimal, doubles with four decimals (3.14159 gives "3.1416") and NaN as
// an empty cell, strings as they are, DateTime through format_time of its nanoseconds; any other
// alternative gives an empty cell.
std::string meta_cell(const MetaValue& value) {
    return std::visit(
        [](const auto& v) -> std::string {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::int64_t>) {
                return std::to_string(v);
            } else if constexpr (std::is_same_v<T, double>) {
                if (std::isnan(v))
                    return {};
                char text[64];
                std::snprintf(text, sizeof text, "%.4f", v);
                return text;
            } else if constexpr (std::is_same_v<T, std::string>) {
                return v;
            } else if constexpr (std::is_same_v<T, DateTime>) {
                return format_time(v.ns);
            } else {
                return {};
            }
        },
        value);
}

// Lines end in CRLF, and the line buffer is cleared so the same buffer can be reused for the next
// row.
void end_line(std::string& text, std::string& line) {
    text += line;
    text += "\r\n";
    line.clear();
}

// One "name,value" row per meta entry in map order, then a last row "flags,<text>"; the flags text
// is appended without going through append_csv_field, unlike names and values.
std::string meta_csv(const Meta& meta, const ProfileFlags& flags) {
    std::string text;
    std::string line;
    for (const auto& [name, value] : meta) {
        selkora::append_csv_field(line, name);
        line += ',';
        selkora::append_csv_field(line, meta_cell(value));
        end_line(text, line);
    }
    line = "flags," + flags.to_string();
    end_line(text, line);
    return text;
}

// Channel numbers print as integers and wavelengths through format_double; any other alternative
// leaves the header cell blank.
std::string channel_text(const Channel& channel) {
    if (const auto* number = std::get_if<std::int64_t>(&channel))
        return std::to_string(*number);
    if (const auto* wavelength = std::get_if<double>(&channel))
        return selkora::format_double(*wavelength);
    return {};
}

// The blocks of the table in column order: the first, then the further ones.
std::vector<std::pair<const std::string*, const SpectralValues*>> blocks(const FrameTable& table) {
    // The main block is listed only when the table has channels, while each extra block is listed
    // whatever the channel count; all blocks share the same channels.
    std::vector<std::pair<const std::string*, const SpectralValues*>> out;
    if (!table.channels.empty())
        out.emplace_back(&table.spectral_group, &table.spectra);
    for (const auto& block : table.extra_spectra)
        out.emplace_back(&block.group, &block.values);
    return out;
}

// One line of cells, with the row index first when asked.
class CsvLine {
public:
    explicit CsvLine(std::string& text) : text_(text) {}
    // Resets the separator state for a new line; with `index` the first cell is the row label,
    // which is empty in header rows.
    void begin(bool index, std::string_view first) {
        line_.clear();
        first_ = true;
        if (index)
            put(first);
    }
    void put(std::string_view value) {
        separate();
        selkora::append_csv_field(line_, value);
    }
    // A number cell, which never needs quoting.
    void put_number(const std::string& value) {
        separate();
        line_ += value;
    }
    void end() { end_line(text_, line_); }

private:
    void separate() {
        if (!first_)
            line_ += ',';
        first_ = false;
    }
    std::string& text_;
    std::string line_;
    bool first_ = true;
};

// With `header`, two header lines come first: block names repeated once per channel plus auxiliary
// keys, then channel labels with empty cells under auxiliary columns. Example: columns A, B,
// spectral_position 1, block "LU" at 400 and 410 give "A,LU,LU,B" then ",400,410,".
std::string head_csv(const FrameTable& table, bool index, bool header) {
    const auto spectral = blocks(table);
    const std::size_t n = table.channels.size();
    std::string text;
    CsvLine line(text);
    if (header)
        for (const bool names : {true, false}) {
            line.begin(index, "");
            // The loop runs to auxiliary.size() inclusive, so a spectral_position equal to the
            // column count puts the spectra after every auxiliary column.
            for (std::size_t i = 0; i <= table.auxiliary.size(); ++i) {
                if (i == table.spectral_position)
                    for (const auto& block : spectral)
                        for (const auto& channel : table.channels)
                            line.put(names ? *block.first : channel_text(channel));
                if (i < table.auxiliary.size())
                    line.put(names ? table.auxiliary[i].key : "");
            }
            line.end();
        }
    for (std::size_t r = 0; r < table.rows(); ++r) {
        line.begin(index, std::to_string(r));
        for (std::size_t i = 0; i <= table.auxiliary.size(); ++i) {
            if (i == table.spectral_position)
                for (const auto& block : spectral)
                    for (std::size_t c = 0; c < n; ++c)
                        line.put_number(
                            number_cell((*block.second)[r * n + c], table.integer_counts));
            if (i < table.auxiliary.size())
                line.put(cell_text(table.auxiliary[i], r));
        }
        line.end();
    }
    return text;
}

struct ZipCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The files stored by name in a zip archive, written under a temporary name and renamed.
void write_zip(const fs::path& file,
               const std::vector<std::pair<std::string, std::string>>& contents) {
    // The process id in the temporary name keeps two processes writing the same archive from
    // sharing one file; the rename at the end makes the archive appear only once it is complete.
    const fs::path temporary = file.string() + ".tmp" + std::to_string(::getpid());
    // Removes the partial temporary file and builds the IoError the caller throws.
    const auto fail = [&](const std::string& reason) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return selkora::IoError("Unable to write zip " + file.string() + ": " + reason);
    };
    int code = 0;
    // Should anything throw before zip_close succeeds, ZipCloser discards the archive instead of
    // writing it out.
    std::unique_ptr<zip_t, ZipCloser> archive(
        zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!archive)
        throw fail("cannot create the archive");
    for (const auto& [name, content] : contents) {
        // With freep 0 libzip reads the bytes from `content` without taking ownership, so
        // `contents` must outlive zip_close, which is where the data is actually read.
        zip_source_t* source = zip_source_buffer(archive.get(), content.data(), content.size(), 0);
        if (!source || zip_file_add(archive.get(), name.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
            // The archive did not take the source, so it is freed here.
            if (source)
                zip_source_free(source);
            throw fail(zip_strerror(archive.get()));
        }
    }
    if (zip_close(archive.get()) != 0)
        throw fail(zip_strerror(archive.get()));
    // On success zip_close has already freed the archive, so the pointer is released rather than
    // discarded again.
    archive.release();
    std::error_code error;
    fs::rename(temporary, file, error);
    if (error)
        throw fail(error.message());
}

} // namespace

std::vector<std::pair<std::string, std::string>> CorvexData::csv_contents(bool index,
                                                                          bool header) const {
    // All file names share the reference's base name: "{base}.meta.csv" and "{base}.{head}.csv".
    const std::string base = ref.get_filename("");
    std::vector<std::pair<std::string, std::string>> files;
    // A metadata file is produced only when there is metadata or a set flag.
    if (!meta.empty() || flags)
        files.emplace_back(base + ".meta.csv", meta_csv(meta, flags));
    for (const auto& [head, table] : items())
        files.emplace_back(base + "." + head + ".csv", head_csv(*table, index, header));
    return files;
}

std::vector<fs::path> CorvexData::write_csv(const fs::path& path, bool zip, bool index, bool header,
                                            bool append_deployment_dir) const {
    // The same emptiness test as write_netcdf: no files and an empty list.
    if (empty()) {
        selkora::diag::get("Corvex")->debug("Nothing to write to csv.");
        return {};
    }
    const fs::path folder = product_folder(path, ref, append_deployment_dir);
    const auto files = csv_contents(index, header);
    // With zip, every file goes into one "{base}.zip" and only the archive's path is returned.
    if (zip) {
        const fs::path archive = join_reference_name(folder, ref.get_filename("") + ".zip");
        write_zip(archive, files);
        return {archive};
    }
    std::vector<fs::path> written;
    // Each file is written on its own, in csv_contents order, and its path recorded.
    for (const auto& [name, content] : files) {
        written.push_back(join_reference_name(folder, name));
        selkora::write_file_atomically(written.back(), content, "CSV file");
    }
    return written;
}

} // namespace corvex
