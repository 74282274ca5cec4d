#pragma once
// Which operating system the build is for, where a rule differs by system and no facility
// of its own hides the difference.

namespace platform {

bool is_windows();

}  // namespace platform
