/*
 * Expands a terminfo capability string into the bytes to send, by running it as a small stack
 * program. expand_capability() builds one Expander per call, and run() copies plain bytes to the
 * output and hands the character after each '%' to operation(). Operators push parameters,
 * constants and variables, combine them, or pop a value and print it; they share the stack, the
 * read position and the output. Conditionals have no tree: a branch not taken is passed over by
 * moving the read position. The first failure ends the expansion with an InvalidData error, and no
 * partial output is returned.
 */
#include "runner/terminal/terminfo_params.hpp"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>

namespace runner {
namespace {

using platform::ErrorKind;
using platform::IoError;
using platform::IoResult;

constexpr std::size_t PARAM_COUNT = 9;
// Widths beyond this come only from broken descriptions and would just burn memory.
constexpr int MAX_FIELD_WIDTH = 4096;
// No terminal sequence comes near this; without a bound, wide fields would let a
// description file of a few dozen KiB expand to megabytes for every coloured word.
constexpr std::size_t MAX_EXPANSION_BYTES = 64 * 1024;

IoError invalid(std::string_view why) {
    return IoError::with_message(ErrorKind::InvalidData,
                                 fmt::format("terminal capability cannot be expanded: {}", why));
}

// Arithmetic wraps like the 32-bit integers the language is defined over.
std::int32_t wrap(std::int64_t value) {
    // Keeps the low 32 bits as two's complement: 2147483647 + 1 arrives as 2147483648 and leaves
    // as -2147483648. Callers compute in 64 bits first, because signed overflow in 32 bits would
    // be undefined.
    return static_cast<std::int32_t>(value);
}

struct ConversionFormat {
    bool left = false;
    bool plus = false;
    bool alternate = false;
    bool space = false;
    bool zero_pad = false;  // a width written with a leading 0, as printf reads it
    // 0 means no padding. An absent precision, in contrast, differs from a precision of 0.
    int width = 0;
    std::optional<int> precision;
    char conversion = 'd';
};

std::string pad(std::string body, const ConversionFormat& conversion_format) {
    const auto width = static_cast<std::size_t>(conversion_format.width);
    // A longer body is not cut. The early return also keeps the unsigned subtractions below from
    // wrapping around.
    if (body.size() >= width)
        return body;
    if (conversion_format.left)
        return body.append(width - body.size(), ' ');
    return std::string(width - body.size(), ' ') + body;
}

// Builds the number in layers: digits, then zeros from the precision, then sign or base prefix,
// then padding to the width. With %#6.3x the value 10 becomes "a", "00a", "0x00a" and finally "
// 0x00a".
std::string format_number(std::int32_t value, const ConversionFormat& conversion_format) {
    const bool negative = value < 0 && conversion_format.conversion == 'd';
    // Negating in unsigned arithmetic also works for -2147483648, whose magnitude does not fit a
    // signed 32-bit integer. The other conversions show the raw bits, so -1 prints as ffffffff
    // with %x.
    const std::uint32_t magnitude = conversion_format.conversion == 'd'
                                        ? (negative ? 0u - static_cast<std::uint32_t>(value)
                                                    : static_cast<std::uint32_t>(value))
                                        : static_cast<std::uint32_t>(value);
    std::string digits;
    switch (conversion_format.conversion) {
        case 'o':
            digits = fmt::format("{:o}", magnitude);
            break;
        case 'x':
            digits = fmt::format("{:x}", magnitude);
            break;
        case 'X':
            digits = fmt::format("{:X}", magnitude);
            break;
        default:
            digits = fmt::format("{}", magnitude);
            break;
    }
    if (conversion_format.precision) {
        // An explicit precision of 0 prints nothing for the value 0, as printf does.
        if (*conversion_format.precision == 0 && magnitude == 0)
            digits.clear();
        if (digits.size() < static_cast<std::size_t>(*conversion_format.precision)) {
            digits.insert(0, static_cast<std::size_t>(*conversion_format.precision) - digits.size(),
                          '0');
        }
    }
    // A view of a literal: GCC's -O3 and -Os take a short std::string assigned in branches
    // for one read uninitialised (a false -Wmaybe-uninitialized).
    std::string_view prefix;
    if (conversion_format.conversion == 'd') {
        if (negative) {
            prefix = "-";
        } else if (conversion_format.plus) {
            prefix = "+";
        } else if (conversion_format.space) {
            prefix = " ";
        }
    } else if (conversion_format.alternate) {
        // '#' makes an octal number start with 0, also a zero whose precision of 0 left no
        // digit; a hexadecimal zero gets no 0x.
        if (conversion_format.conversion == 'o' && (digits.empty() || digits.front() != '0'))
            prefix = "0";
        if (conversion_format.conversion == 'x' && magnitude != 0)
            prefix = "0x";
        if (conversion_format.conversion == 'X' && magnitude != 0)
            prefix = "0X";
    }
    const std::size_t width = static_cast<std::size_t>(conversion_format.width);
    // Zeros go between prefix and digits: -42 with %05d has one prefix character and two digits,
    // so two zeros give -0042. Left alignment or a precision switches this off, and pad() then
    // fills with spaces.
    if (conversion_format.zero_pad && !conversion_format.left && !conversion_format.precision &&
        prefix.size() + digits.size() < width) {
        digits.insert(0, width - prefix.size() - digits.size(), '0');
    }
    return pad(std::string(prefix) + digits, conversion_format);
}

// The precision is an upper limit in bytes here, not a minimum as for numbers: %5.3s cuts "abcdef"
// to "abc" and then pads it with two spaces.
std::string format_string(const std::string& value, const ConversionFormat& conversion_format) {
    std::string body = value;
    if (conversion_format.precision &&
        body.size() > static_cast<std::size_t>(*conversion_format.precision)) {
        body.resize(static_cast<std::size_t>(*conversion_format.precision));
    }
    return pad(std::move(body), conversion_format);
}

ConversionFormat conversion_for(char conversion) {
    ConversionFormat conversion_format;
    conversion_format.conversion = conversion;
    return conversion_format;
}

bool is_conversion(char c) {
    return c == 'd' || c == 'o' || c == 'x' || c == 'X' || c == 's';
}

// State of one expansion, good for a single run(). at_ is the index of the next unread byte and
// has to be checked against the text size before a read. text_ is only a view, so the capability
// must stay alive until run() returns.
class Expander {
  public:
    Expander(std::string_view capability, std::vector<TerminfoParam> params) : text_(capability) {
        // Parameters beyond the ninth are dropped. Slots without one keep the variant's default,
        // the number 0.
        for (std::size_t i = 0; i < params.size() && i < PARAM_COUNT; ++i) {
            params_[i] = std::move(params[i]);
        }
    }

    IoResult<std::string> run() {
        while (at_ < text_.size()) {
            const char c = text_[at_++];
            if (c != '%') {
                output_ += c;
                continue;
            }
            if (at_ >= text_.size())
                return invalid("'%' at the end");
            PLATFORM_TRY(operation(text_[at_++]));
            // Checked after operators because a plain byte adds only itself, while a few bytes
            // such as %4096d can add thousands.
            if (output_.size() > MAX_EXPANSION_BYTES)
                return invalid("expansion too long");
        }
        return std::move(output_);
    }

  private:
    IoResult<void> operation(char op) {
        switch (op) {
            case '%':
                output_ += '%';
                return {};
            case 'c': {
                PLATFORM_TRY_ASSIGN(const std::int32_t character, pop_number());
                // Only the low byte is kept, so 321 comes out as 'A' (65).
                output_ += static_cast<char>(character);
                return {};
            }
            case 's':
                return formatted(conversion_for('s'));
            case 'd':
            case 'o':
            case 'x':
            case 'X':
                return formatted(conversion_for(op));
            case 'p':
                return push_param();
            case 'P':
                return set_variable();
            case 'g':
                return get_variable();
            case '\'':
                return push_char_constant();
            case '{':
                return push_int_constant();
            case 'l': {
                PLATFORM_TRY_ASSIGN(const std::string value, pop_string());
                stack_.emplace_back(static_cast<std::int32_t>(value.size()));
                return {};
            }
            case '+':
            case '-':
            case '*':
            case '/':
            case 'm':
            case '&':
            case '|':
            case '^':
            case '=':
            case '>':
            case '<':
            case 'A':
            case 'O':
                return binary(op);
            case '!':
            case '~': {
                PLATFORM_TRY_ASSIGN(const std::int32_t value, pop_number());
                stack_.emplace_back(op == '!' ? std::int32_t{value == 0}
                                              : static_cast<std::int32_t>(~value));
                return {};
            }
            case 'i':
                // Changes the parameters themselves, so later pushes see the new value but values
                // already on the stack do not. With 4 and 9, %i%p1%d;%p2%dH prints 5;10H. String
                // parameters stay as they are.
                for (std::size_t i = 0; i < 2; ++i) {
                    if (auto* number = std::get_if<std::int32_t>(&params_[i])) {
                        *number = wrap(std::int64_t{*number} + 1);
                    }
                }
                return {};
            case '?':
                return {};
            case 't': {
                // With %?%p1%{8}%<%tA%eB%; a first parameter of 3 gives 1 and runs A; 12 gives 0
                // and continues right after %e with B. Since the else part runs as normal code, it
                // may hold its own test and %t, which forms an else-if chain.
                PLATFORM_TRY_ASSIGN(const std::int32_t condition, pop_number());
                if (condition == 0)
                    skip_branch(true);
                return {};
            }
            case 'e':
                // Reached at the end of a taken branch: the rest up to %; is not taken.
                skip_branch(false);
                return {};
            case ';':
                return {};
            default:
                return format_with_flags(op);
        }
    }

    // %[[:]flags][width[.precision]][doxXs]
    IoResult<void> format_with_flags(char first) {
        ConversionFormat conversion_format;
        char c = first;
        // '-' and '+' right after '%' are arithmetic operators, so as flags they need the ':' in
        // front; '#' and space are also accepted without it.
        if (c == ':') {
            if (at_ >= text_.size())
                return invalid("unfinished format");
            c = text_[at_++];
            while (c == '-' || c == '+' || c == '#' || c == ' ') {
                set_flag(conversion_format, c);
                if (at_ >= text_.size())
                    return invalid("unfinished format");
                c = text_[at_++];
            }
        } else if (c == '#' || c == ' ') {
            while (c == '#' || c == ' ') {
                set_flag(conversion_format, c);
                if (at_ >= text_.size())
                    return invalid("unfinished format");
                c = text_[at_++];
            }
        } else if (!(c >= '0' && c <= '9') && c != '.') {
            return invalid(fmt::format("unknown operator '%{}'", c));
        }
        // Leaves c on the first character behind the digits; having no digits counts as success.
        // Testing the limit at each digit also keeps the int from overflowing, and text that ends
        // inside a number fails because a conversion must follow.
        auto read_number = [&](int& into) -> bool {
            while (c >= '0' && c <= '9') {
                into = into * 10 + (c - '0');
                if (into > MAX_FIELD_WIDTH)
                    return false;
                if (at_ >= text_.size())
                    return false;
                c = text_[at_++];
            }
            return true;
        };
        // Tested before read_number(), which consumes the 0 as part of the width: %03d gives the
        // flag and width 3, so 7 prints as 007.
        conversion_format.zero_pad = c == '0';
        if (!read_number(conversion_format.width))
            return invalid("bad field width");
        if (c == '.') {
            if (at_ >= text_.size())
                return invalid("unfinished format");
            c = text_[at_++];
            // Starts at 0, so a '.' without digits means a precision of 0: %.d prints nothing for
            // the value 0.
            int precision = 0;
            if (!read_number(precision))
                return invalid("bad precision");
            conversion_format.precision = precision;
        }
        if (!is_conversion(c))
            return invalid(fmt::format("bad conversion '{}'", c));
        conversion_format.conversion = c;
        return formatted(conversion_format);
    }

    static void set_flag(ConversionFormat& conversion_format, char flag) {
        if (flag == '-')
            conversion_format.left = true;
        if (flag == '+')
            conversion_format.plus = true;
        if (flag == '#')
            conversion_format.alternate = true;
        if (flag == ' ')
            conversion_format.space = true;
    }

    // The conversion fixes which type must be on top of the stack; a mismatch is an error, not
    // converted.
    IoResult<void> formatted(const ConversionFormat& conversion_format) {
        if (conversion_format.conversion == 's') {
            PLATFORM_TRY_ASSIGN(const std::string value, pop_string());
            output_ += format_string(value, conversion_format);
            return {};
        }
        PLATFORM_TRY_ASSIGN(const std::int32_t value, pop_number());
        output_ += format_number(value, conversion_format);
        return {};
    }

    IoResult<void> push_param() {
        if (at_ >= text_.size())
            return invalid("'%p' without a number");
        const char digit = text_[at_++];
        if (digit < '1' || digit > '9')
            return invalid("parameter number out of range");
        // Pushes a copy, so a capability may use the same parameter repeatedly.
        stack_.push_back(params_[static_cast<std::size_t>(digit - '1')]);
        return {};
    }

    // Takes the value off the stack, so a capability that needs it afterwards has to fetch it
    // again with %g.
    IoResult<void> set_variable() {
        if (at_ >= text_.size())
            return invalid("'%P' without a name");
        TerminfoParam* slot = variable(text_[at_++]);
        if (slot == nullptr)
            return invalid("bad variable name");
        if (stack_.empty())
            return invalid("stack underflow");
        *slot = std::move(stack_.back());
        stack_.pop_back();
        return {};
    }

    IoResult<void> get_variable() {
        if (at_ >= text_.size())
            return invalid("'%g' without a name");
        TerminfoParam* slot = variable(text_[at_++]);
        if (slot == nullptr)
            return invalid("bad variable name");
        stack_.push_back(*slot);
        return {};
    }

    // Maps a letter to its slot: 'c' is dynamic_[2] and 'C' is static_[2]. Other characters give
    // null, which both callers test before use.
    TerminfoParam* variable(char name) {
        if (name >= 'a' && name <= 'z')
            return &dynamic_[static_cast<std::size_t>(name - 'a')];
        if (name >= 'A' && name <= 'Z')
            return &static_[static_cast<std::size_t>(name - 'A')];
        return nullptr;
    }

    IoResult<void> push_char_constant() {
        // at_ stands on the constant itself, and the closing quote must be one further. A quote
        // may be the constant, so %''' pushes 39.
        if (at_ + 1 >= text_.size() || text_[at_ + 1] != '\'')
            return invalid("bad character constant");
        // The cast makes a byte such as 0xE9 become 233 even where char is signed.
        stack_.emplace_back(std::int32_t{static_cast<unsigned char>(text_[at_])});
        at_ += 2;
        return {};
    }

    IoResult<void> push_int_constant() {
        std::int64_t value = 0;
        bool any_digit = false;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + (text_[at_++] - '0');
            // Tested per digit, so the 64-bit value cannot overflow however long the digit run is.
            // No sign is accepted; a negative number has to be computed, for example as 0 - 5.
            if (value > INT32_MAX)
                return invalid("integer constant too large");
            any_digit = true;
        }
        if (!any_digit || at_ >= text_.size() || text_[at_] != '}') {
            return invalid("bad integer constant");
        }
        ++at_;
        stack_.emplace_back(static_cast<std::int32_t>(value));
        return {};
    }

    // Pops two numbers and pushes one. Operands are widened to 64 bits, where no 32-bit sum,
    // product or quotient overflows, and wrap() cuts the result back: -2147483648 / -1 is
    // 2147483648 before it and -2147483648 after.
    IoResult<void> binary(char op) {
        // The right operand was pushed last.
        PLATFORM_TRY_ASSIGN(const std::int64_t y, pop_number());
        PLATFORM_TRY_ASSIGN(const std::int64_t x, pop_number());
        std::int64_t result = 0;
        switch (op) {
            case '+':
                result = x + y;
                break;
            case '-':
                result = x - y;
                break;
            case '*':
                result = x * y;
                break;
            case '/':
            case 'm':
                if (y == 0)
                    return invalid("division by zero");
                // C++ division truncates toward zero: -7 / 2 is -3 and the remainder is -1.
                result = op == '/' ? x / y : x % y;
                break;
            case '&':
                result = x & y;
                break;
            case '|':
                result = x | y;
                break;
            case '^':
                result = x ^ y;
                break;
            case '=':
                result = x == y;
                break;
            case '>':
                result = x > y;
                break;
            case '<':
                result = x < y;
                break;
            case 'A':
                // Logical, unlike '&': 2 and 1 give 1 here but 0 there.
                result = x != 0 && y != 0;
                break;
            case 'O':
                result = x != 0 || y != 0;
                break;
            default:
                break;
        }
        stack_.emplace_back(wrap(result));
        return {};
    }

    IoResult<std::int32_t> pop_number() {
        if (stack_.empty())
            return invalid("stack underflow");
        const auto* number = std::get_if<std::int32_t>(&stack_.back());
        if (number == nullptr)
            return invalid("expected a number, found a string");
        // Copied out before pop_back(), because the pointer refers to the element being removed.
        const std::int32_t value = *number;
        stack_.pop_back();
        return value;
    }

    IoResult<std::string> pop_string() {
        if (stack_.empty())
            return invalid("stack underflow");
        auto* text = std::get_if<std::string>(&stack_.back());
        if (text == nullptr)
            return invalid("expected a string, found a number");
        std::string value = std::move(*text);
        stack_.pop_back();
        return value;
    }

    // Skips to the end of the branch being passed over: after the matching %e (only when
    // `stop_at_else`) or after the matching %;, whichever comes first. Nested conditionals
    // are skipped whole; running off the end simply ends the string.
    void skip_branch(bool stop_at_else) {
        // Counts conditionals opened inside the skipped part; their %e and %; must not end the
        // skip.
        int depth = 0;
        while (at_ < text_.size()) {
            if (text_[at_++] != '%' || at_ >= text_.size())
                continue;
            // Consumes the operator together with its '%', so the second '%' of %% does not start
            // another one: in %%e the e is plain text.
            const char op = text_[at_++];
            if (op == '?') {
                ++depth;
            } else if (op == ';') {
                if (depth == 0)
                    return;
                --depth;
            } else if (op == 'e' && depth == 0 && stop_at_else) {
                return;
            }
        }
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::string output_;
    std::array<TerminfoParam, PARAM_COUNT> params_{};
    std::array<TerminfoParam, 26> dynamic_{};
    std::array<TerminfoParam, 26> static_{};
    // The top is at the back. Values left over at the end of the string are dropped without an
    // error.
    std::vector<TerminfoParam> stack_;
};

}  // namespace

IoResult<std::string> expand_capability(std::string_view capability,
                                        std::vector<TerminfoParam> params) {
    return Expander(capability, std::move(params)).run();
}

}  // namespace runner
