#pragma once
// How a fuzz target says that a property it checks does not hold: the property and what
// broke it on standard error, then an abort, which libFuzzer takes for a crash and keeps
// the input of.

#include <cstdio>
#include <cstdlib>
#include <source_location>
#include <string_view>

namespace fuzz {

[[noreturn]] inline void property_failed(
    std::string_view what, std::source_location where = std::source_location::current()) {
    std::fprintf(stderr, "\nproperty does not hold (%s:%u): %.*s\n", where.file_name(),
                 static_cast<unsigned>(where.line()), static_cast<int>(what.size()), what.data());
    std::fflush(stderr);
    std::abort();
}

inline void expect(bool holds, std::string_view property,
                   std::source_location where = std::source_location::current()) {
    if (!holds)
        property_failed(property, where);
}

}  // namespace fuzz
