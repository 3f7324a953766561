// The equation compiler on any text; what it accepts is evaluated over varied channel values.
#include "codecs/equation/equation.h"
#include "common/errors.h"

#include <cmath>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const auto equation = equation::Equation::compile(text);
        equation::Channels c = {1.5, -2.0, 0.0, NAN, INFINITY, -1e300, 1e-300, 7.0};
        equation.evaluate(c);
        c.fill(0.0);
        equation.evaluate(c);
    } catch (const selkora::ValueError&) {
    }
    return 0;
}
