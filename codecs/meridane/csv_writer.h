#pragma once
// CSV files as the converter writes them: comma separated, a field quoted only when it holds a
// comma, a double quote or a line break, lines ended by carriage return and line feed.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace meridane {

class CSVWriter {
public:
    CSVWriter() = default;
    CSVWriter(const CSVWriter&) = delete;
    CSVWriter& operator=(const CSVWriter&) = delete;
    ~CSVWriter();

    // Starts the file (replacing an earlier one when closed) and writes the header row. The rows
    // go to a hidden file beside it until `close`, so an interrupted conversion never leaves a
    // half-written file under the final name.
    void open(const std::filesystem::path& path, const std::vector<std::string>& field_names);
    void write(const std::vector<std::string>& row);
    // Does nothing when the writer was never opened.
    void close();
    // Drops what was written: the file under the final name stays as it was.
    void discard();
    bool is_open() const { return out_.is_open(); }

    // One row as it is written, line end included.
    static std::string format_row(const std::vector<std::string>& row);

private:
    std::filesystem::path path_;
    std::filesystem::path partial_;
    std::ofstream out_;
};

} // namespace meridane
