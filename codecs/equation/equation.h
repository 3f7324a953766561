#pragma once
// User equations over channel values c[1] ... c[8]: numbers, + - * / and ** with Python's
// precedence, unary signs, parentheses, pi and one-argument elementary functions (optionally
// prefixed np., numpy. or math.). Compiled once into a small stack program; evaluation is IEEE
// double arithmetic (1/0 = inf, 0/0 = nan) and never fails. Nothing else is ever evaluated:
// compiling refuses any other text with a ValueError.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace equation {

constexpr std::size_t CHANNELS = 8;
constexpr std::size_t MAX_LENGTH = 1000;
// Parentheses, calls, signs and powers nested deeper than this are refused.
constexpr int MAX_NESTING = 64;

using Channels = std::array<double, CHANNELS>; // c[1] is element 0

enum class Op : std::uint8_t {
    constant,
    channel,
    negate,
    add,
    subtract,
    multiply,
    divide,
    power,
    exp,
    log,
    log10,
    log2,
    sqrt,
    abs,
    sin,
    cos,
    tan,
    asin,
    acos,
    atan,
    sinh,
    cosh,
    tanh,
};

struct Instruction {
    Op op;
    std::uint8_t channel = 0; // Op::channel: 0 for c[1]
    double value = 0;         // Op::constant
};

class Equation {
public:
    // Throws selkora::ValueError "Invalid equation '<first 60 characters>': <reason>".
    static Equation compile(std::string_view text);

    double evaluate(const Channels& c) const;

    const std::string& text() const { return text_; }
    const std::vector<Instruction>& program() const { return program_; }

    // Stack slots that evaluation may use; the nesting limit keeps it far below this.
    static constexpr std::size_t MAX_STACK = 512;

private:
    Equation(std::string text, std::vector<Instruction> program)
        : text_(std::move(text)), program_(std::move(program)) {}

    std::string text_;
    std::vector<Instruction> program_;
};

} // namespace equation
