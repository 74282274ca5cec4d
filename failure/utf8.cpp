/*
 * Passes both calls straight to the platform layer's UTF-8 functions, adding nothing.
 */
#include "failure/utf8.hpp"

#include "platform/utf8.hpp"

namespace failure {

std::string decode_lossy(std::string_view bytes) {
    return platform::decode_utf8_lossy(bytes);
}

bool is_valid_utf8(std::string_view bytes) {
    return platform::is_valid_utf8(bytes);
}

}  // namespace failure
