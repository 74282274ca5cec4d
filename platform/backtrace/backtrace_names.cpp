#include "platform/backtrace/backtrace_names.hpp"

#include <cstdlib>
#include <memory>
#include <typeinfo>

#if defined(_MSC_VER)
#include <regex>
#else
#include <cxxabi.h>
#endif

namespace platform {
namespace {

#if defined(_MSC_VER)

// MSVC's type names are readable already, with the class key in front of each class
// ("class std::runtime_error"), and DbgHelp gives the frames' names undecorated.
std::string demangle_any(const std::string& name) {
    static const std::regex class_key(R"(\b(class|struct|union|enum) )");
    return std::regex_replace(name, class_key, "");
}

std::string demangle(std::string_view raw) {
    return std::string(raw);
}

#else

// GCC and Clang mangle names by the Itanium C++ ABI, whose runtime demangles them.
struct FreeDeleter {
    void operator()(char* text) const { std::free(text); }
};

std::string demangle_any(const std::string& name) {
    int status = 0;
    std::unique_ptr<char, FreeDeleter> demangled(
        abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status));
    return status == 0 && demangled ? std::string(demangled.get()) : name;
}

std::string demangle(std::string_view raw) {
    const std::string name(raw);
    return name.starts_with("_Z") ? demangle_any(name) : name;
}

#endif

// Removes the parameter list, the last "(" outside template arguments and lambda names,
// and what follows it (" const", "&&"). "operator()" keeps its parentheses.
std::string without_parameters(std::string name) {
    int nesting = 0;
    std::size_t parameters = std::string::npos;
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if (c == '<' || c == '{' || c == '[')
            ++nesting;
        if ((c == '>' || c == '}' || c == ']') && nesting > 0)
            --nesting;
        if (c == '(' && nesting == 0) {
            const bool call_operator = std::string_view(name).substr(0, i).ends_with("operator") &&
                                       i + 1 < name.size() && name[i + 1] == ')';
            if (call_operator) {
                ++i;
                continue;
            }
            if (i > 0)
                parameters = i;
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

std::optional<std::string> current_exception_type_name() {
#if defined(_MSC_VER)
    // MSVC's runtime does not say which type the exception being handled has.
    return std::nullopt;
#else
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr)
        return std::nullopt;
    return readable_type_name(type->name());
#endif
}

std::string readable_function_name(std::string_view raw) {
    if (raw.empty())
        return {};
    // PDB names write an anonymous namespace as "`anonymous namespace'", with a space that
    // would end the name where a backtrace looks for its namespaces; the Itanium demangler's
    // form is the same in every build.
    std::string name = without_parameters(demangle(raw));
    const std::string_view pdb_form = "`anonymous namespace'";
    for (std::size_t at = name.find(pdb_form); at != std::string::npos;
         at = name.find(pdb_form, at))
        name.replace(at, pdb_form.size(), "(anonymous namespace)");
    return name;
}

}  // namespace platform
