// Template substitution with the template and the values from the fuzzer: the input up to its
// first NUL byte is the template, the rest holds "name=value" lines. A template that parses
// either fills completely (no value missing) or names the placeholder that has none.
#include "calibrate/template.h"
#include "common/errors.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t nul = input.find('\0');
    const std::string_view text = input.substr(0, nul);
    std::vector<calibration::TemplateValue> values;
    if (nul != std::string_view::npos) {
        std::string_view rest = input.substr(nul + 1);
        while (!rest.empty()) {
            const std::size_t end = rest.find('\n');
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
            const std::size_t equals = line.find('=');
            if (equals != std::string_view::npos)
                values.push_back({line.substr(0, equals), line.substr(equals + 1)});
        }
    }
    try {
        const calibration::Template parsed(text, "fuzz.txt");
        std::size_t dollars = 0;
        for (const char c : text)
            dollars += c == '$';
        try {
            const std::string filled = parsed.substitute(values);
            // Without placeholders every "$$" became one "$".
            if (parsed.placeholders().empty() && filled.size() != text.size() - dollars / 2)
                __builtin_trap();
        } catch (const selkora::ValueError& e) {
            if (std::string_view(e.what()).find("No value for placeholder '") != 0)
                __builtin_trap();
        }
    } catch (const selkora::ValueError& e) {
        if (std::string_view(e.what()).find("Invalid placeholder in template fuzz.txt") != 0)
            __builtin_trap();
    }
    return 0;
}
