// The raw-line unpacker and calibration on arbitrary lines: each line gives nothing, a record, or
// a value error (checksum or malformed field), never anything else.
#include "codecs/hydroscat/hydroscat.h"
#include "common/errors.h"

#include <cstdint>
#include <string_view>

namespace {

const hydroscat::Calibration& calibration() {
    static const hydroscat::Calibration instance(hydroscat::IniFile::parse(
        "[General]\nDepthCal=0.0125\nDepthOff=1.5\nCalTemp=20\n"
        "[Channel 1]\nName=bb420\nMu=0.25\nTempCoeff=0.001\nGain1=1\nGain2=10\nGain3=100\n"
        "RNominal=2e-5\n"
        "[Channel 2]\nName=fl700\nMu=2\nTempCoeff=0\nGain1=1\nGain2=12\nGain3=110\n"
        "RNominal=5e-5\n"));
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    hydroscat::HydroScat hydroscat(calibration(), nullptr, nullptr, ",", {}, nullptr, false);
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::size_t start = 0;
    while (start <= input.size()) {
        const std::size_t end = std::min(input.find('\n', start), input.size());
        const std::string_view line = input.substr(start, end - start);
        try {
            (void)hydroscat.rawline2dataline(line);
            (void)hydroscat.rawline2datadict(line);
        } catch (const selkora::ValueError&) {
        }
        start = end + 1;
    }
    return 0;
}
