#include "runner/engine/payload.hpp"

#include <cxxabi.h>
#include <fmt/format.h>

#include <typeinfo>

#include "failure/debug_form.hpp"
#include "platform/backtrace_names.hpp"

namespace runner {

std::string current_exception_type_name() {
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return "<unknown>";
    return platform::readable_type_name(type->name());
}

std::string debug_payload_type(const std::string& type_name) {
    return fmt::format("TypeId({})", failure::debug_text(type_name));
}

}  // namespace runner
