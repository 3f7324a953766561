#pragma once
// Conversion of MrdView raw files to one CSV file per frame type.
#include "codecs/meridane/csv_writer.h"
#include "codecs/meridane/instrument.h"
#include "codecs/meridane/mrdview_stream.h"

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace meridane {

class MrdViewRawToCSV {
public:
    // Loads the definitions; when `raw_path` is given, converts it at once.
    explicit MrdViewRawToCSV(const std::vector<std::filesystem::path>& calibration_paths,
                             const std::optional<std::filesystem::path>& raw_path = std::nullopt,
                             bool immersed = false, WarningHandler warn = log_warning);
    MrdViewRawToCSV(const MrdViewRawToCSV&) = delete;
    MrdViewRawToCSV& operator=(const MrdViewRawToCSV&) = delete;
    ~MrdViewRawToCSV();

    // Writes "<raw file name without extension>_<header>.csv" for every frame type, beside the
    // raw file or in `out_dir`. Counters start again at zero. Refuses (IoError, nothing written)
    // to replace a file that is not a CSV file of this converter: a driver names its products
    // files the same way, beside its raw files.
    void run(const std::filesystem::path& raw_path,
             const std::optional<std::filesystem::path>& out_dir = std::nullopt);
    void data_read(std::string_view bytes);
    void handle_frame(std::string_view frame, std::string_view timestamp,
                      const std::optional<std::string>& frame_header = std::nullopt);

    long frames_received() const { return frames_received_; }
    long frames_parsed() const { return frames_parsed_; }
    const std::set<std::string>& headers_without_definition() const { return missing_; }
    const Instrument& codec() const { return codec_; }

    // The columns of a frame type's file, "TIMESTAMP" first.
    static std::vector<std::string> column_names(const Parser& parser);

private:
    class StreamHandler;
    std::vector<std::string> row_for(const std::string& timestamp, const Parser& parser,
                                     const ValueMap& values) const;
    void close_writers();

    WarningHandler warn_;
    Instrument codec_;
    MrdViewStream stream_;
    std::map<std::string, CSVWriter> writers_;
    std::set<std::string> missing_;
    long frames_received_ = 0;
    long frames_parsed_ = 0;
};

} // namespace meridane
