#pragma once
// Calibrated spectra as CSV: "timestamp" (the meter's milliseconds), "c%3.1f" per c wavelength,
// "a%3.1f" per a wavelength and, with auxiliaries, the two temperatures. Rows end in CR LF.
// Rows go to a hidden file beside the target until `close`, so an interrupted conversion never
// leaves a half-written file under the final name.
#include "codecs/acs/acs.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace acs {

class CSVWriter {
public:
    // With `write_logged_times`, a first column "time" holds the UTC time at which the logger
    // received each packet ("yyyy/mm/dd HH:MM:SS.fff").
    CSVWriter(std::vector<double> lambda_c, std::vector<double> lambda_a,
              bool write_auxiliaries = false, bool write_logged_times = false);
    ~CSVWriter();
    CSVWriter(const CSVWriter&) = delete;
    CSVWriter& operator=(const CSVWriter&) = delete;

    void open(const std::filesystem::path& filename);
    void write(const RawFrameContainer& raw, const CalibratedFrameContainer& cal,
               std::optional<double> logged_time = std::nullopt);
    // Moves the file to its name; does nothing when none is open.
    void close();

private:
    std::vector<double> lambda_c_, lambda_a_;
    bool write_auxiliaries_;
    bool write_logged_times_;
    std::filesystem::path path_, partial_;
    std::ofstream out_;
};

// Unpacks, checks and calibrates one packet and writes its row. False, with nothing written,
// when the packet is not one of this meter's (check failure, short packet, temperature counts
// the thermistor formula cannot take).
bool write_packet_row(const ACS& acs, CSVWriter& csv, std::string_view frame,
                      bool write_auxiliaries, std::optional<double> logged_time = std::nullopt);

} // namespace acs
