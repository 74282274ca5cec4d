#pragma once
#include <string>
#include <string_view>

namespace failure {

// The name failure reports give the calling thread: its own name when it has one, "main"
// on the process's main thread, "<unnamed>" otherwise.
std::string current_thread_name();
void set_current_thread_name(std::string name);

// Names the calling thread `name` for the life of the loan; the caller keeps the text alive
// until then. Unlike set_current_thread_name, the thread then has nothing to clean up when
// it ends.
class ThreadNameLoan {
  public:
    explicit ThreadNameLoan(std::string_view name);
    ~ThreadNameLoan();
    ThreadNameLoan(const ThreadNameLoan&) = delete;
    ThreadNameLoan& operator=(const ThreadNameLoan&) = delete;
};

}  // namespace failure
