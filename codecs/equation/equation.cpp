/*
 * Turns equation text into a checked stack program once, then runs that program over channel
 * values as often as needed. compile() raises any refusal from parse_equation as a ValueError.
 * evaluate() relies on the parser having emitted only well-formed postfix programs whose depth
 * stays within MAX_STACK.
 */
#include "codecs/equation/equation.h"

#include "codecs/equation/equation_parser.h"
#include "common/errors.h"
#include "common/utf8.h"

#include <cmath>

namespace equation {

Equation Equation::compile(std::string_view text) {
    ParseResult parsed = parse_equation(text);
    if (!parsed.refusal.empty()) {
        // Only the first 60 bytes are quoted, passed through append_valid_utf8 before joining the
        // message.
        std::string shown;
        selkora::append_valid_utf8(shown, text.substr(0, 60));
        throw selkora::ValueError("Invalid equation '" + shown + "': " + parsed.refusal);
    }
    return Equation(std::string(text), std::move(parsed.program));
}

double Equation::evaluate(const Channels& c) const {
    // There are no bounds checks: the parser's emit refuses any program deeper than MAX_STACK, and
    // because the program is postfix every operation finds its operands.
    double stack[MAX_STACK];
    double* top = stack; // the next free slot
    // c[1] + 2*c[2] runs as channel 0, constant 2, channel 1, multiply, add; with c[1]=1 and
    // c[2]=3 the stack goes [1], [1 2], [1 2 3], [1 6], [7].
    for (const Instruction& in : program_) {
        switch (in.op) {
        case Op::constant:
            *top++ = in.value;
            break;
        case Op::channel:
            *top++ = c[in.channel];
            break;
        case Op::negate:
            top[-1] = -top[-1];
            break;
        case Op::add:
            // top[-2] is the left operand and top[-1] the right; the result replaces the left
            // operand and the right slot is freed.
            top[-2] += top[-1];
            --top;
            break;
        case Op::subtract:
            top[-2] -= top[-1];
            --top;
            break;
        case Op::multiply:
            top[-2] *= top[-1];
            --top;
            break;
        case Op::divide:
            // Division by zero follows IEEE: 1/0 is inf and 0/0 is nan.
            top[-2] /= top[-1];
            --top;
            break;
        case Op::power:
            top[-2] = std::pow(top[-2], top[-1]);
            --top;
            break;
        case Op::exp:
            top[-1] = std::exp(top[-1]);
            break;
        case Op::log:
            top[-1] = std::log(top[-1]);
            break;
        case Op::log10:
            top[-1] = std::log10(top[-1]);
            break;
        case Op::log2:
            top[-1] = std::log2(top[-1]);
            break;
        case Op::sqrt:
            top[-1] = std::sqrt(top[-1]);
            break;
        case Op::abs:
            top[-1] = std::fabs(top[-1]);
            break;
        case Op::sin:
            top[-1] = std::sin(top[-1]);
            break;
        case Op::cos:
            top[-1] = std::cos(top[-1]);
            break;
        case Op::tan:
            top[-1] = std::tan(top[-1]);
            break;
        case Op::asin:
            top[-1] = std::asin(top[-1]);
            break;
        case Op::acos:
            top[-1] = std::acos(top[-1]);
            break;
        case Op::atan:
            top[-1] = std::atan(top[-1]);
            break;
        case Op::sinh:
            top[-1] = std::sinh(top[-1]);
            break;
        case Op::cosh:
            top[-1] = std::cosh(top[-1]);
            break;
        case Op::tanh:
            top[-1] = std::tanh(top[-1]);
            break;
        }
    }
    // A complete expression leaves exactly one value, in the first slot.
    return stack[0];
}

} // namespace equation
