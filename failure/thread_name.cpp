#include "failure/thread_name.hpp"

#include <optional>

#include "platform/threads/thread_info.hpp"

namespace failure {
namespace {

// A lent name comes first. Only the own name has a destructor, which a thread registers the
// first time it touches it; a thread that only borrows its name never does.
thread_local bool lent_thread_name_used = false;
thread_local std::string_view lent_thread_name;
thread_local bool own_thread_name_used = false;
thread_local std::optional<std::string> own_thread_name;

}  // namespace

std::string current_thread_name() {
    if (lent_thread_name_used)
        return std::string(lent_thread_name);
    if (own_thread_name_used && own_thread_name.has_value())
        return *own_thread_name;
    return platform::is_main_thread() ? "main" : "<unnamed>";
}

void set_current_thread_name(std::string name) {
    lent_thread_name_used = false;
    own_thread_name = std::move(name);
    own_thread_name_used = true;
}

ThreadNameLoan::ThreadNameLoan(std::string_view name) {
    lent_thread_name = name;
    lent_thread_name_used = true;
}

ThreadNameLoan::~ThreadNameLoan() {
    lent_thread_name_used = false;
}

}  // namespace failure
