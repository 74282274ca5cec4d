/*
 * Names the exception being handled, falling back to "<unknown>" when no name is found, and
 * formats type names for failure messages.
 */
#include "runner/engine/payload.hpp"

#include <fmt/format.h>

#include "failure/debug_form.hpp"
#include "platform/backtrace/backtrace_names.hpp"

namespace runner {

std::string current_exception_type_name() {
    return platform::current_exception_type_name().value_or("<unknown>");
}

std::string debug_payload_type(const std::string& type_name) {
    return fmt::format("TypeId({})", failure::debug_text(type_name));
}

}  // namespace runner
