/*
 * Writes CSV rows to a hidden partial file beside the target, then renames it to the target on
 * close or deletes it on discard.
 */
#include "codecs/meridane/csv_writer.h"

#include "common/csv_field.h"
#include "common/errors.h"

namespace meridane {

CSVWriter::~CSVWriter() {
    try {
        // Destruction commits: an open writer is renamed into place unless `discard` ran first.
        close();
    } catch (const std::exception&) {
        // A destructor cannot report; `close` called explicitly does.
    }
}

void CSVWriter::open(const std::filesystem::path& path,
                     const std::vector<std::string>& field_names) {
    // An earlier open file is committed under its own name before the new one starts.
    close();
    path_ = path;
    // The partial file sits in the target's directory, so the rename stays on one file system.
    partial_ = path.parent_path() / ("." + path.filename().string() + ".partial");
    out_.open(partial_, std::ios::binary | std::ios::trunc);
    if (!out_)
        throw selkora::IoError("Cannot write " + path.string());
    write(field_names);
}

void CSVWriter::write(const std::vector<std::string>& row) {
    out_ << format_row(row);
    if (!out_)
        throw selkora::IoError("Cannot write " + path_.string());
}

void CSVWriter::close() {
    if (!out_.is_open())
        return;
    out_.close();
    // On failure the partial file stays and the target is untouched.
    if (!out_)
        throw selkora::IoError("Cannot write " + path_.string());
    std::filesystem::rename(partial_, path_);
}

void CSVWriter::discard() {
    if (!out_.is_open())
        return;
    out_.close();
    std::error_code ignored;
    std::filesystem::remove(partial_, ignored);
}

std::string CSVWriter::format_row(const std::vector<std::string>& row) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
        if (i > 0)
            line += ',';
        selkora::append_csv_field(line, row[i]);
    }
    // Every row, header included, ends in "\r\n".
    line += "\r\n";
    return line;
}

} // namespace meridane
