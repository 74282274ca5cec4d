// The terminfo parameter language that the colour code evaluates (%p1%d, conditionals,
// arithmetic, printf-like conversions), on any capability string and any parameters, and
// against the system's own implementation (ncurses' tiparm) where both define the result.
//
// Input (FuzzedDataProvider), read twice: first as the capability string and up to nine
// parameters, each a choice of number or text and its value; then, from the start again, as
// the choices that build a capability in the shared part of the language, and nine numbers.
//
// An expansion is repeatable and bounded; one that fails is invalid data; a string without
// '%' expands to itself. A built capability that the product expands, tiparm expands to the
// same bytes.

#include <fuzzer/FuzzedDataProvider.h>
#include <term.h>

#include <fmt/format.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/support/property.hpp"
#include "runner/terminal/terminfo_params.hpp"

namespace {

constexpr std::size_t MAX_PARAMS = 9;
constexpr std::size_t MAX_TEXT_PARAM = 64;
// The most an expansion writes besides the literal text of the capability.
constexpr std::size_t MAX_EXPANSION_BYTES = 64 * 1024;

void check_any_capability(FuzzedDataProvider& provider) {
    const std::string capability = provider.ConsumeRandomLengthString();
    std::vector<runner::TerminfoParam> params;
    const auto count = provider.ConsumeIntegralInRange<std::size_t>(0, MAX_PARAMS);
    for (std::size_t i = 0; i < count; ++i) {
        if (provider.ConsumeBool())
            params.emplace_back(provider.ConsumeRandomLengthString(MAX_TEXT_PARAM));
        else
            params.emplace_back(provider.ConsumeIntegral<std::int32_t>());
    }

    const auto first = runner::expand_capability(capability, params);
    const auto second = runner::expand_capability(capability, params);
    fuzz::expect(first.ok() == second.ok(), "an expansion is repeatable");
    if (!first.ok()) {
        fuzz::expect(first.error().kind() == platform::ErrorKind::InvalidData,
                     "a string that cannot be expanded is invalid data");
        return;
    }
    fuzz::expect(first.value() == second.value(), "an expansion is repeatable");
    fuzz::expect(first.value().size() <= MAX_EXPANSION_BYTES + capability.size(),
                 "an expansion is bounded");
    if (capability.find('%') == std::string::npos)
        fuzz::expect(first.value() == capability, "a string without '%' is written as it is");
}

// Writes a capability from the input's choices, in the part of the language where terminfo(5)
// defines the result and ncurses follows it: numbers only (no %s, %l or text parameters),
// division only by a positive constant (INT_MIN / -1 would trap in ncurses), well-formed
// conditionals, dynamic variables only (ncurses keeps static ones from call to call), %i at
// most once (ncurses increments once however often it is written), no '+' flag after ':'
// (ncurses does not read it as a flag), and no more than 20 pushes in all (ncurses drops
// what goes past a stack of 20).
class CapabilityWriter {
  public:
    explicit CapabilityWriter(FuzzedDataProvider& in) : in_(in) {}

    std::string write() {
        sequence(0);
        // ncurses reads a string with %i and without %p as termcap's kind, whose parameters
        // start on the stack; a %p at the end (its value stored away) keeps it terminfo's.
        if (incremented_ && out_.find("%p") == std::string::npos)
            out_ += "%p1%Pz";
        return std::move(out_);
    }

  private:
    static constexpr int MAX_DEPTH = 3;
    static constexpr int MAX_PUSHES = 20;

    void sequence(int depth) {
        const auto items = in_.ConsumeIntegralInRange<int>(0, 6);
        for (int i = 0; i < items && in_.remaining_bytes() > 0; ++i)
            item(depth);
    }

    void item(int depth) {
        const int choice = in_.ConsumeIntegralInRange<int>(0, 13);
        // %p, %{, %', the division by a constant and %g push.
        if (choice == 2 || choice == 3 || choice == 4 || choice == 6 || choice == 10) {
            if (pushes_ == MAX_PUSHES)
                return;
            ++pushes_;
        }
        switch (choice) {
            case 0:
                out_ += pick("abm;[0123 ");
                break;
            case 1:
                out_ += "%%";
                break;
            case 2:
                out_ += fmt::format("%p{}", in_.ConsumeIntegralInRange<int>(1, 9));
                break;
            case 3:
                out_ += fmt::format("%{{{}}}", in_.ConsumeIntegralInRange<int>(0, 99999));
                break;
            case 4:
                out_ += fmt::format("%'{}'", pick("a0 ~;["));
                break;
            case 5:
                out_ += '%';
                out_ += pick("+-*&|^=<>AO");
                break;
            case 6:
                out_ +=
                    fmt::format("%{{{}}}%{}", in_.ConsumeIntegralInRange<int>(1, 1000), pick("/m"));
                break;
            case 7:
                out_ += '%';
                out_ += pick("!~");
                break;
            case 8:
                conversion();
                break;
            case 9:
                out_ += "%c";
                break;
            case 10:
                out_ += '%';
                out_ += pick("Pg");
                out_ += static_cast<char>('a' + in_.ConsumeIntegralInRange<int>(0, 25));
                break;
            case 11:
                if (!incremented_)
                    out_ += "%i";
                incremented_ = true;
                break;
            default:
                if (depth < MAX_DEPTH)
                    conditional(depth + 1);
                break;
        }
    }

    // %[[:]flags][width[.precision]][doxX]
    void conversion() {
        out_ += '%';
        if (in_.ConsumeBool()) {
            out_ += ':';
            const auto flags = in_.ConsumeIntegralInRange<int>(0, 3);
            for (int i = 0; i < flags; ++i)
                out_ += pick("-# ");
        } else if (in_.ConsumeBool()) {
            out_ += pick("# ");
        }
        if (in_.ConsumeBool()) {
            if (in_.ConsumeBool())
                out_ += '0';
            out_ += std::to_string(in_.ConsumeIntegralInRange<int>(1, 20));
        }
        if (in_.ConsumeBool())
            out_ += fmt::format(".{}", in_.ConsumeIntegralInRange<int>(0, 9));
        out_ += pick("doxX");
    }

    // %? c %t b [%e c %t b]... [%e b] %;
    void conditional(int depth) {
        out_ += "%?";
        sequence(depth);
        out_ += "%t";
        sequence(depth);
        for (int i = 0; i < 2 && in_.ConsumeBool(); ++i) {
            out_ += "%e";
            sequence(depth);
            out_ += "%t";
            sequence(depth);
        }
        if (in_.ConsumeBool()) {
            out_ += "%e";
            sequence(depth);
        }
        out_ += "%;";
    }

    char pick(std::string_view choices) {
        return choices[in_.ConsumeIntegralInRange<std::size_t>(0, choices.size() - 1)];
    }

    FuzzedDataProvider& in_;
    std::string out_;
    bool incremented_ = false;
    int pushes_ = 0;
};

// tiparm gives a C string: a character 0 from %c comes out as 0200, as ncurses writes it,
// and any other %c value whose low byte is 0 ends the string there.
bool same_as_tiparm(const std::string& ours, const char* theirs) {
    const std::size_t their_length = std::strlen(theirs);
    for (std::size_t i = 0; i < ours.size(); ++i) {
        if (i == their_length)
            return ours[i] == '\0';
        const char expected = ours[i] == '\0' ? '\200' : ours[i];
        if (theirs[i] != expected && !(ours[i] == '\0' && theirs[i] == '\0'))
            return false;
    }
    return their_length == ours.size();
}

void check_against_tiparm(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    std::array<std::int32_t, MAX_PARAMS> numbers{};
    for (std::int32_t& number : numbers)
        number = provider.ConsumeIntegral<std::int32_t>();
    const std::string capability = CapabilityWriter(provider).write();
    const auto ours = runner::expand_capability(
        capability, std::vector<runner::TerminfoParam>(numbers.begin(), numbers.end()));
    // Where the product refuses (stack underflow, an expansion past its bound), ncurses
    // goes on with zeros; nothing to compare.
    if (!ours.ok())
        return;
    const char* theirs = tiparm(
        capability.c_str(), long{numbers[0]}, long{numbers[1]}, long{numbers[2]}, long{numbers[3]},
        long{numbers[4]}, long{numbers[5]}, long{numbers[6]}, long{numbers[7]}, long{numbers[8]});
    fuzz::expect(theirs != nullptr, "tiparm expands what the product expands");
    if (!same_as_tiparm(ours.value(), theirs)) {
        fuzz::property_failed(
            fmt::format("the expansion of {:?} is the one tiparm gives: "
                        "ours {:?}, tiparm's {:?}",
                        capability, ours.value(), std::string(theirs)));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
    check_any_capability(provider);
    check_against_tiparm(data, size);
    return 0;
}
