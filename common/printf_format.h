#pragma once
// printf-style formats that come from configuration ("%d", "%.2f", "%s"). The text is parsed
// once and checked against each value's type before it is used, so configuration text never
// reaches printf unchecked.
#include "common/value.h"

#include <string>
#include <string_view>

namespace selkora {

class PrintfFormat {
public:
    // Throws ValueError "Invalid format '<text>'" when the text is not one conversion
    // (flags -+ #0, width, precision, an ignored length letter, one of d i u o x X e E f F g G
    // c s r) with optional literal text and "%%" around it.
    static PrintfFormat parse(std::string_view text);

    // The value formatted; ValueError "Format '<text>' cannot take <value>" when the conversion
    // does not accept the value's kind (%d takes numbers and truncates doubles, as %f takes
    // integers; %x and %o take integers only; %s takes anything). Not-a-number is "nan" whatever
    // its sign, and infinities "inf" and "-inf", under every numeric conversion (%d included).
    std::string format(const Value& value) const;
    // The same, appended to `out`; when the value is refused, `out` may hold a part: discard it.
    void append_to(std::string& out, const Value& value) const;

private:
    std::string text_;
    std::string prefix_, suffix_;
    std::string c_spec_; // the C format for the numeric conversions
    std::string flags_;
    int width_ = -1;
    int precision_ = -1;
    char conversion_ = 's';
};

} // namespace selkora
