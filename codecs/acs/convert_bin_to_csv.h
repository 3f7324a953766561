#pragma once
// Offline conversion of a capture of the meter's stream into calibrated spectra in CSV.
#include "codecs/acs/bin_reader.h"
#include "codecs/acs/csv_writer.h"

#include <optional>

namespace acs {

// Converts the whole capture on construction; the CSV file is complete once the converter is
// destroyed. The class is final, so the handlers its constructor reaches are its own.
class ConvertBinToCSV final : public BinReader {
public:
    // The CSV name defaults to the capture's name with ".dat" appended.
    ConvertBinToCSV(const std::filesystem::path& device_file, const std::filesystem::path& bin_file,
                    std::optional<std::filesystem::path> csv_file = std::nullopt,
                    bool write_auxiliaries = false);

    std::size_t counter_good = 0;
    std::size_t counter_bad = 0;

private:
    void handle_frame(std::string_view frame) override;
    void handle_bad_frame(std::string_view frame) override;

    bool write_auxiliaries_;
    std::optional<CSVWriter> writer_;
};

} // namespace acs
