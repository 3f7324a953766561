/*
 * Compiles equation text in two passes. tokenize() splits the text into tokens that view the
 * original, refusing unsupported characters and malformed numbers. Parser then walks the tokens by
 * recursive descent, emitting postfix instructions as each operand is complete. Any problem throws
 * a Refusal, which parse_equation turns into a reason string with an empty program. Parser tracks
 * nesting and the stack depth the program will reach, so the evaluator needs no checks of its own.
 */
#include "codecs/equation/equation_parser.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace equation {
namespace {

// Brackets, dot and comma are tokens so the parser can accept c[...] and module prefixes, and can
// name a comma in its refusal.
enum class Kind {
    number,
    name,
    left_bracket,
    right_bracket,
    left_paren,
    right_paren,
    plus,
    minus,
    star,
    slash,
    power,
    dot,
    comma,
    end
};

struct Token {
    Kind kind;
    std::string_view text;
};

// Thrown inside the parser only, caught by parse_equation.
struct Refusal {
    std::string reason;
};

// Built once on first use; arcsin, arccos and arctan name the same operations as asin, acos and
// atan.
const std::map<std::string_view, Op>& functions() {
    static const std::map<std::string_view, Op> table = {
        {"exp", Op::exp},     {"log", Op::log},     {"log10", Op::log10}, {"log2", Op::log2},
        {"sqrt", Op::sqrt},   {"abs", Op::abs},     {"sin", Op::sin},     {"cos", Op::cos},
        {"tan", Op::tan},     {"asin", Op::asin},   {"acos", Op::acos},   {"atan", Op::atan},
        {"arcsin", Op::asin}, {"arccos", Op::acos}, {"arctan", Op::atan}, {"sinh", Op::sinh},
        {"cosh", Op::cosh},   {"tanh", Op::tanh},
    };
    return table;
}

bool is_module_prefix(std::string_view name) {
    return name == "np" || name == "numpy" || name == "math";
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}
bool is_name_start(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
bool is_name_char(char c) {
    return is_name_start(c) || is_digit(c);
}

// Printable ASCII is quoted and any other byte is shown in hex, such as byte 0xC3, so messages
// stay readable.
std::string shown(char c) {
    if (c >= 0x20 && c < 0x7F)
        return std::string("'") + c + "'";
    char text[16];
    std::snprintf(text, sizeof text, "byte 0x%02X", static_cast<unsigned char>(c));
    return text;
}

// Token text views into text, which must outlive the tokens; parse_equation uses both within one
// call.
std::vector<Token> tokenize(std::string_view text) {
    std::vector<Token> tokens;
    std::size_t i = 0;
    const auto single = [&](Kind kind, std::size_t length = 1) {
        tokens.push_back({kind, text.substr(i, length)});
        i += length;
    };
    while (i < text.size()) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (c == ' ' || c == '\t') {
            ++i;
        } else if (is_digit(c) || (c == '.' && is_digit(next))) {
            // A number is digits, an optional fraction, and an exponent that is taken only when
            // digits follow e or E; 5. and .5 are both accepted.
            std::size_t end = i;
            while (end < text.size() && is_digit(text[end]))
                ++end;
            if (end < text.size() && text[end] == '.')
                for (++end; end < text.size() && is_digit(text[end]);)
                    ++end;
            if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
                std::size_t digits = end + 1;
                if (digits < text.size() && (text[digits] == '+' || text[digits] == '-'))
                    ++digits;
                if (digits < text.size() && is_digit(text[digits])) {
                    while (digits < text.size() && is_digit(text[digits]))
                        ++digits;
                    end = digits;
                }
            }
            // Letters, digits or a dot right after a number refuse the whole run: 1.5.2, 2c and 1e
            // all fail here, since an exponent without digits is left unread.
            if (end < text.size() && (is_name_char(text[end]) || text[end] == '.')) {
                std::size_t bad_end = end;
                while (bad_end < text.size() &&
                       (is_name_char(text[bad_end]) || text[bad_end] == '.'))
                    ++bad_end;
                throw Refusal{"invalid number '" + std::string(text.substr(i, bad_end - i)) + "'"};
            }
            single(Kind::number, end - i);
        } else if (is_name_start(c)) {
            std::size_t end = i;
            while (end < text.size() && is_name_char(text[end]))
                ++end;
            single(Kind::name, end - i);
        } else if (c == '*' && next == '*') {
            // Checked before the single-character cases so ** becomes one token, just as // is
            // refused before / can match.
            single(Kind::power, 2);
        } else if (c == '/' && next == '/') {
            throw Refusal{"unsupported operator '//'"};
        } else if (c == '^') {
            throw Refusal{"unsupported operator '^': use ** for power"};
        } else if (c == '\'' || c == '"') {
            throw Refusal{"text in quotes " + shown(c) + " is not allowed"};
        } else {
            switch (c) {
            case '[':
                single(Kind::left_bracket);
                break;
            case ']':
                single(Kind::right_bracket);
                break;
            case '(':
                single(Kind::left_paren);
                break;
            case ')':
                single(Kind::right_paren);
                break;
            case '+':
                single(Kind::plus);
                break;
            case '-':
                single(Kind::minus);
                break;
            case '*':
                single(Kind::star);
                break;
            case '/':
                single(Kind::slash);
                break;
            case '.':
                single(Kind::dot);
                break;
            case ',':
                single(Kind::comma);
                break;
            case '%':
            case '<':
            case '>':
            case '=':
            case '!':
            case '&':
            case '|':
            case '~':
            case '@':
                throw Refusal{"unsupported operator " + shown(c)};
            default:
                throw Refusal{"unexpected character " + shown(c)};
            }
        }
    }
    // The end token is a sentinel: peek() can always read one token, and the parser stops on it.
    tokens.push_back({Kind::end, {}});
    return tokens;
}

// Recursive descent from loosest to tightest binding: expression for + and -, term for * and /,
// factor for unary signs, power for **, primary for numbers, parentheses and names. Each level
// emits its operator after its operands, so the program comes out in postfix order.
class Parser {
public:
    explicit Parser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    std::vector<Instruction> parse() {
        expression();
        // Any token left after a full expression, such as the ) in 1), is refused.
        if (peek().kind != Kind::end)
            unexpected();
        return std::move(program_);
    }

private:
    // Never indexes past the end token, since no method takes that token.
    const Token& peek() const { return tokens_[position_]; }
    const Token& take() { return tokens_[position_++]; }
    bool accept(Kind kind) {
        if (peek().kind != kind)
            return false;
        ++position_;
        return true;
    }

    [[noreturn]] void unexpected() const {
        if (peek().kind == Kind::end)
            throw Refusal{"unexpected end of equation"};
        throw Refusal{"unexpected '" + std::string(peek().text) + "'"};
    }

    void expect(Kind kind) {
        if (!accept(kind))
            unexpected();
    }

    // Parentheses, calls, unary signs and the right-hand sides of ** all count toward the same
    // limit.
    void enter() {
        if (++nesting_ > MAX_NESTING)
            throw Refusal{"nested deeper than " + std::to_string(MAX_NESTING) + " levels"};
    }
    void leave() { --nesting_; }

    // stack_ is the depth the evaluator will reach: values push one, binary operations pop one,
    // unary ones leave it unchanged. For 1+2 it goes 1, 2, then 1 after add.
    void emit(Instruction instruction) {
        switch (instruction.op) {
        case Op::constant:
        case Op::channel:
            ++stack_;
            break;
        case Op::add:
        case Op::subtract:
        case Op::multiply:
        case Op::divide:
        case Op::power:
            --stack_;
            break;
        default:
            break;
        }
        if (stack_ > Equation::MAX_STACK)
            throw Refusal{"too complex"};
        program_.push_back(instruction);
    }

    // Left-associative: 1-2-3 emits 1 2 subtract 3 subtract, giving -4.
    void expression() {
        term();
        while (peek().kind == Kind::plus || peek().kind == Kind::minus) {
            const Op op = take().kind == Kind::plus ? Op::add : Op::subtract;
            term();
            emit({op});
        }
    }

    void term() {
        factor();
        while (peek().kind == Kind::star || peek().kind == Kind::slash) {
            const Op op = take().kind == Kind::star ? Op::multiply : Op::divide;
            factor();
            emit({op});
        }
    }

    // Unary signs bind looser than **: -2**2 is -(2**2).
    void factor() {
        // -2**2 emits 2 2 power negate, giving -4; a + sign emits nothing.
        if (peek().kind == Kind::plus || peek().kind == Kind::minus) {
            const bool negative = take().kind == Kind::minus;
            enter();
            factor();
            leave();
            if (negative)
                emit({Op::negate});
            return;
        }
        power();
    }

    // ** binds right to left and takes a signed operand on its right: 2**-1, 2**3**2.
    void power() {
        // 2**3**2 emits 2 3 2 power power, giving 512; the left side is a primary, so a signed
        // base needs parentheses, as in (-2)**2.
        primary();
        if (accept(Kind::power)) {
            enter();
            factor();
            leave();
            emit({Op::power});
        }
    }

    void primary() {
        // The reference stays valid after take(), since tokens_ never changes during parsing.
        const Token& token = peek();
        switch (token.kind) {
        case Kind::number:
            take();
            emit({Op::constant, 0, number(token.text)});
            return;
        case Kind::left_paren:
            take();
            enter();
            // An empty pair is refused here, before expression() would report the ) as unexpected.
            if (peek().kind == Kind::right_paren)
                throw Refusal{"empty parentheses '()'"};
            expression();
            expect(Kind::right_paren);
            leave();
            return;
        case Kind::name:
            name();
            return;
        default:
            unexpected();
        }
    }

    void name() {
        // full keeps the spelling for messages, such as np.sqrt, while bare is the name looked up.
        std::string full(take().text);
        std::string_view bare = tokens_[position_ - 1].text;
        // np, numpy or math without a following dot falls through and is refused as an unknown
        // name; after a prefix only pi and the functions are allowed, so np.c is refused.
        if (is_module_prefix(bare) && accept(Kind::dot)) {
            if (peek().kind != Kind::name)
                unexpected();
            bare = take().text;
            full += "." + std::string(bare);
            if (bare != "pi" && !functions().count(bare))
                throw Refusal{"unknown function '" + full + "'"};
        }
        if (bare == "pi") {
            emit({Op::constant, 0, M_PI});
        } else if (const auto found = functions().find(bare); found != functions().end()) {
            call(full, found->second);
        } else if (full == "c") {
            // The channel name is c alone; a prefixed c was already refused above.
            channel();
        } else {
            throw Refusal{"unknown name '" + full + "'"};
        }
    }

    void call(const std::string& function, Op op) {
        // Parentheses are required: sqrt alone and sqrt 2 are both refused.
        if (!accept(Kind::left_paren))
            throw Refusal{"'" + function + "' must be called with one argument"};
        enter();
        if (peek().kind == Kind::right_paren)
            throw Refusal{"'" + function + "' takes exactly one argument"};
        expression();
        // A comma after the argument means a second argument, refused with the same message as an
        // empty call.
        if (peek().kind == Kind::comma)
            throw Refusal{"'" + function + "' takes exactly one argument"};
        expect(Kind::right_paren);
        leave();
        // The argument's instructions come first, so the function applies to the value they leave
        // on top.
        emit({op});
    }

    void channel() {
        if (!accept(Kind::left_bracket))
            throw Refusal{"'c' must be indexed as c[1] to c[8]"};
        const Token& index = peek();
        // Only a one-character number token from 1 to 8 is accepted: c[01], c[1.0] and c[9] are
        // refused, and c[3] emits channel 2.
        const bool literal = index.kind == Kind::number && index.text.size() == 1 &&
                             index.text[0] >= '1' && index.text[0] <= '8';
        if (!literal) {
            if (index.kind == Kind::end || index.kind == Kind::right_bracket)
                throw Refusal{"'c' must be indexed as c[1] to c[8]"};
            throw Refusal{"channel index '" + std::string(index.text) +
                          "' is not a literal 1 to 8"};
        }
        take();
        expect(Kind::right_bracket);
        emit({Op::channel, static_cast<std::uint8_t>(index.text[0] - '1')});
    }

    // Decimal literals too large for a double become inf, as Python's float() reads them.
    static double number(std::string_view text) {
        // The view is copied because strtod needs a terminated string; the tokenizer has already
        // checked that the whole text is a number, so no end pointer is needed. 1e999 gives inf.
        return std::strtod(std::string(text).c_str(), nullptr);
    }

    std::vector<Token> tokens_;
    std::size_t position_ = 0;
    int nesting_ = 0;
    std::size_t stack_ = 0;
    std::vector<Instruction> program_;
};

} // namespace

ParseResult parse_equation(std::string_view text) {
    // The length is checked before any tokenizing.
    if (text.size() > MAX_LENGTH)
        return {{}, "longer than " + std::to_string(MAX_LENGTH) + " characters"};
    try {
        std::vector<Token> tokens = tokenize(text);
        // Only the end token means the text was empty or held only spaces and tabs.
        if (tokens.size() == 1)
            return {{}, "empty equation"};
        // An empty refusal string marks success.
        return {Parser(std::move(tokens)).parse(), {}};
    } catch (const Refusal& refusal) {
        return {{}, refusal.reason};
    }
}

} // namespace equation
