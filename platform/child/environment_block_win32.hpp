#pragma once
// The environment block of a child on Windows. Windows builds only.

#include <string>
#include <string_view>
#include <vector>

#include "platform/child/run_child.hpp"
#include "platform/errors/io_error.hpp"

namespace platform {

// Windows' order of variable names: the ordinal order of their uppercase forms, by the
// system's uppercase table.
int uppercase_name_order(std::u16string_view a, std::u16string_view b);

// This process's environment with the edits applied, sorted and with one entry per name
// whatever its case, as the block CreateProcessW takes with CREATE_UNICODE_ENVIRONMENT.
IoResult<std::wstring> child_environment_block(const std::vector<EnvEdit>& edits);

}  // namespace platform
