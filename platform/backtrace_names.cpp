#include "platform/backtrace_names.hpp"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>

namespace platform {
namespace {

struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

std::string demangle(std::string_view raw) {
    const std::string name(raw);
    if (!name.starts_with("_Z")) return name;
    int status = 0;
    std::unique_ptr<char, FreeDeleter> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : name;
}

// Removes the final top-level "( ... )" and what follows it (" const", "&&").
std::string without_parameters(std::string name) {
    const std::size_t close = name.rfind(')');
    if (close == std::string::npos) return name;
    int depth = 0;
    for (std::size_t i = close + 1; i-- > 0;) {
        if (name[i] == ')') ++depth;
        if (name[i] == '(' && --depth == 0) {
            if (i == 0) return name;
            name.erase(i);
            return name;
        }
    }
    return name;
}

}  // namespace

std::string readable_function_name(std::string_view raw) {
    if (raw.empty()) return {};
    return without_parameters(demangle(raw));
}

}  // namespace platform
