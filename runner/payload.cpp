/*
 * Describes the type of the exception being handled as readable text, falling back to a
 * placeholder or the mangled name, and wraps a type name in debug form.
 */
#include "runner/payload.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "failure/debug_form.hpp"

namespace runner {

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return "<unknown>";
    int status = 0;
    // The demangler allocates with malloc, so the buffer must be released with free.
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(type->name());
}

std::string debug_payload_type(const std::string& type_name) {
    return fmt::format("TypeId({})", failure::debug_text(type_name));
}

}  // namespace runner
