#pragma once
#include <string>
#include <string_view>

namespace failure {

// Valid UTF-8 passes unchanged; each maximal invalid subpart becomes U+FFFD.
std::string decode_lossy(std::string_view bytes);
bool is_valid_utf8(std::string_view bytes);

}  // namespace failure
