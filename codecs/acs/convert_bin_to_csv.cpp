/*
 * Converts a whole capture inside the constructor. The device file is read first, so the CSV
 * writer's header gets its wavelengths; then BinReader's search hands each packet to the handlers,
 * and the writer is closed. A packet counts as good only when write_packet_row wrote its row.
 */
#include "codecs/acs/convert_bin_to_csv.h"

namespace acs {

ConvertBinToCSV::ConvertBinToCSV(const std::filesystem::path& device_file,
                                 const std::filesystem::path& bin_file,
                                 std::optional<std::filesystem::path> csv_file,
                                 bool write_auxiliaries)
    : write_auxiliaries_(write_auxiliaries) {
    instrument_.read_device_file(device_file);
    writer_.emplace(instrument_.lambda_c, instrument_.lambda_a, write_auxiliaries);
    writer_->open(csv_file.value_or(bin_file.string() + ".dat"));
    run(bin_file);
    writer_->close();
}

void ConvertBinToCSV::handle_frame(std::string_view frame) {
    if (write_packet_row(instrument_, *writer_, frame, write_auxiliaries_))
        ++counter_good;
    else
        ++counter_bad;
}

void ConvertBinToCSV::handle_bad_frame(std::string_view) {
    ++counter_bad;
}

} // namespace acs
