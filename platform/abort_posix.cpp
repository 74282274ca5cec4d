#include <cstdlib>

#include "platform/abort.hpp"

namespace platform {

void abort_process() {
    std::abort();
}

}  // namespace platform
