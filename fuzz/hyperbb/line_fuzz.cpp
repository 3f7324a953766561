// HyperBB lines of any bytes: the first byte chooses the data format, the rest is the line. A
// line is refused, fails with ValueError, or calibrates.
#include "codecs/hyperbb/parser.h"
#include "common/errors.h"

#include <cstdint>
#include <string_view>

namespace {

const hyperbb::HyperBBParser& parser(int format) {
    static const char* names[] = {"legacy", "advanced", "light"};
    static const std::string fixtures = SELKORA_FIXTURES "/hyperbb/";
    static const hyperbb::HyperBBParser parsers[] = {
        {fixtures + "plaque.mat", fixtures + "temperature.mat", names[0]},
        {fixtures + "plaque.mat", fixtures + "temperature.mat", names[1]},
        {fixtures + "plaque.mat", fixtures + "temperature.mat", names[2]}};
    return parsers[format];
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const auto& p = parser(data[0] % 3);
    const std::string_view line(reinterpret_cast<const char*>(data + 1), size - 1);
    try {
        const std::vector<double> frame = p.parse(line);
        if (!frame.empty())
            (void)p.calibrate(frame);
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
