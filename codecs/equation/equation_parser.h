#pragma once
// The recursive-descent parser of equations: text to a stack program, or the reason it is
// refused.
#include "codecs/equation/equation.h"

#include <optional>

namespace equation {

struct ParseResult {
    std::vector<Instruction> program;
    std::string refusal; // empty when the text is an equation
};

ParseResult parse_equation(std::string_view text);

} // namespace equation
