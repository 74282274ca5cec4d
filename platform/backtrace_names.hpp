#pragma once
// Turning the raw symbol names of stack frames into the names a backtrace shows.

#include <string>
#include <string_view>

namespace platform {

// Demangles an Itanium-mangled name and drops the parameter list (and any trailing
// qualifiers), so "_ZN5suite4testEv" becomes "suite::test". Other names pass through.
std::string readable_function_name(std::string_view raw);

}  // namespace platform
