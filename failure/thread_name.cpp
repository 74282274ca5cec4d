#include "failure/thread_name.hpp"

#include <optional>

#include "platform/thread_info.hpp"

namespace failure {
namespace {

thread_local std::optional<std::string> own_thread_name;

}  // namespace

std::string current_thread_name() {
    if (own_thread_name.has_value())
        return *own_thread_name;
    return platform::is_main_thread() ? "main" : "<unnamed>";
}

void set_current_thread_name(std::string name) {
    own_thread_name = std::move(name);
}

}  // namespace failure
