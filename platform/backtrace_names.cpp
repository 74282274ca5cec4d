/*
 * Demangles raw symbol names through the C++ runtime. Function names also lose their parameter
 * list; type names are only demangled, and a name the demangler rejects passes through
 * undemangled.
 */
#include "platform/backtrace_names.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

std::string demangle_any(const std::string& name) {
    int status = 0;
    // The demangler allocates its result with malloc, so free must release it.
    std::unique_ptr<char, FreeDeleter> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : name;
}

std::string demangle(std::string_view raw) {
    const std::string name(raw);
    // Without the prefix check, a C function called "f" would demangle as the type "float".
    return name.starts_with("_Z") ? demangle_any(name) : name;
}

// Removes the parameter list, the last "(" outside template arguments and lambda names,
// and what follows it (" const", "&&"). "operator()" keeps its parentheses.
std::string without_parameters(std::string name) {
    int nesting = 0;
    std::size_t parameters = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '{' || c == '[')
            ++nesting;
        // The guard keeps the ">" of "operator->" from driving nesting below zero.
        if ((c == '>' || c == '}' || c == ']') && nesting > 0)
            --nesting;
        if (c == '(' && nesting == 0) {
            const bool call_operator = std::string_view(name).substr(0, i).ends_with("operator") &&
                                       i + 1 < name.size() && name[i + 1] == ')';
            if (call_operator) {
                ++i;
                continue;
            }
            // In "(anonymous namespace)::f(int)" the "(" at 0 opens the name; the one at 24 starts
            // the parameters.
            if (i > 0)
                parameters = i;
            // Skipping to the matching ")" keeps the inner "(int)" of "f(void (*)(int))" from
            // being taken as the list.
            int depth = 0;
            for (; i < name.size(); ++i) {
                if (name[i] == '(')
                    ++depth;
                if (name[i] == ')' && --depth == 0)
                    break;
            }
        }
    }
    if (parameters != std::string::npos)
        name.erase(parameters);
    return name;
}

}  // namespace

std::string readable_type_name(const char* mangled) {
    return mangled != nullptr ? demangle_any(mangled) : std::string();
}

std::string readable_function_name(std::string_view raw) {
    if (raw.empty())
        return {};
    return without_parameters(demangle(raw));
}

}  // namespace platform
