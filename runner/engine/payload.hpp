#pragma once
// Failures thrown as something other than an AssertionFailure carry no text; they are
// known by the type of the thrown object.

#include <string>

namespace runner {

// The readable type name of the exception being handled; call inside a catch block.
std::string current_exception_type_name();

// How such a failure shows in failure texts: TypeId("std::runtime_error").
std::string debug_payload_type(const std::string& type_name);

// What a failure report shows in place of the failure text of such a failure.
inline constexpr const char* NON_TEXT_FAILURE_PLACEHOLDER = "failure payload without text";

}  // namespace runner
