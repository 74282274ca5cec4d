#pragma once
// Turning the raw symbol names of stack frames into the names a backtrace shows.

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Demangles an Itanium-mangled name and drops the parameter list (and any trailing
// qualifiers), so "_ZN5suite4testEv" becomes "suite::test". Other names pass through, with
// a PDB's "`anonymous namespace'" written "(anonymous namespace)" as the demangler writes it.
std::string readable_function_name(std::string_view raw);

// The readable form of a type's mangled name (std::type_info::name), e.g.
// "St13runtime_error" becomes "std::runtime_error".
std::string readable_type_name(const char* mangled);

// The readable name of the type of the exception being handled; nothing when there is none
// or the C++ runtime cannot tell.
std::optional<std::string> current_exception_type_name();

}  // namespace platform
