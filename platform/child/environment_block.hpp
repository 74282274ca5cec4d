#pragma once
// The environment a child starts with: the entries ("NAME=VALUE") it inherits with the
// command's edits applied in order, under either platform's rule for names. Pure
// functions of their inputs, so both rules are tested on every platform.

#include <string>
#include <string_view>
#include <vector>

#include "platform/child/run_child.hpp"

namespace platform {

// POSIX: names are byte strings, equal only when their bytes are. The inherited order is
// kept; a variable that is set takes the place of the first entry of its name, a new one
// goes last, and every other entry of an edited name is dropped.
std::vector<std::string> environment_with_exact_names(std::vector<std::string> inherited,
                                                      const std::vector<EnvEdit>& edits);

// Orders two UTF-16 names: negative, zero (the same variable) or positive.
using EnvNameOrder = int (*)(std::u16string_view, std::u16string_view);

// Windows: names are UTF-16 and `order` tells which are the same variable (Windows
// compares their uppercase forms). Of inherited entries of one name only the first
// stays; a variable that is set replaces it, under the edit's spelling of the name; a
// removal removes it whatever its spelling. Edits are UTF-8 (ill-formed sequences become
// U+FFFD). The entries come sorted by `order`, as Windows expects of a child's block.
std::vector<std::u16string> environment_with_case_blind_names(std::vector<std::u16string> inherited,
                                                              const std::vector<EnvEdit>& edits,
                                                              EnvNameOrder order);

// The block CreateProcessW takes: each entry followed by a NUL, then one more NUL (an
// empty environment is two NULs).
std::u16string environment_block(const std::vector<std::u16string>& entries);

}  // namespace platform
