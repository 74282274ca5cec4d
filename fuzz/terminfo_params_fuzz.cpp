// The terminfo parameter language that the colour code evaluates (%p1%d, conditionals,
// arithmetic, printf-like conversions), on any capability string and any parameters.
//
// Input (FuzzedDataProvider): the capability string, then up to nine parameters, each a
// choice of number or text and its value.
//
// An expansion is repeatable and bounded; one that fails is invalid data; a string without
// '%' expands to itself.

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz/support/property.hpp"
#include "runner/terminal/terminfo_params.hpp"

namespace {

constexpr std::size_t MAX_PARAMS = 9;
constexpr std::size_t MAX_TEXT_PARAM = 64;
// The most an expansion writes besides the literal text of the capability.
constexpr std::size_t MAX_EXPANSION_BYTES = 64 * 1024;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider provider(data, size);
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
        return 0;
    }
    fuzz::expect(first.value() == second.value(), "an expansion is repeatable");
    fuzz::expect(first.value().size() <= MAX_EXPANSION_BYTES + capability.size(),
                 "an expansion is bounded");
    if (capability.find('%') == std::string::npos)
        fuzz::expect(first.value() == capability, "a string without '%' is written as it is");
    return 0;
}
