#pragma once
// The six Meridane calibration files of a Corvex head, from one CalibrationResult: light, dark
// and light-minus-dark ("combined") frames, each for the binary (MRDX, "ascii" templates) and
// the text (MRDY, "binary" templates) encoding.
#include "calibrate/calibration_result.h"
#include "calibrate/template.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace calibration {

class CalibrationFileWriter {
public:
    CalibrationFileWriter(CalibrationResult& result, std::filesystem::path dir_path,
                          std::filesystem::path templates = templates_directory());

    // The head serial in four digits.
    std::string formatted_radiometer_sn() const;

    // The six files in this order, each written whole or not at all: a failure (a template, a
    // CalibrationError of the result, a full disk) ends the call and leaves the files already
    // finished.
    std::vector<std::filesystem::path> write_cal_files();

    std::filesystem::path write_light_ascii_cal();
    std::filesystem::path write_dark_ascii_cal();
    std::filesystem::path write_combined_ascii_cal();
    std::filesystem::path write_light_binary_cal();
    std::filesystem::path write_dark_binary_cal();
    std::filesystem::path write_combined_binary_cal();

private:
    // The channel texts every file shares, formatted once.
    struct ChannelTexts {
        std::vector<std::string> wavelength, cal_coef, imm_coef, dark;
        std::string cal_int_time, cal_spec_temp, cal_dark_aver;
    };

    std::filesystem::path write_cal(const std::string& frame_type, const std::string& set,
                                    bool with_dark);
    const ChannelTexts& channel_texts();
    std::string preamble();

    CalibrationResult& result_;
    std::filesystem::path dir_path_;
    TemplateFolder templates_;
    std::optional<ChannelTexts> channel_texts_;
};

} // namespace calibration
