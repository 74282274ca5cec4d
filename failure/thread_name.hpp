#pragma once
#include <string>

namespace failure {

// The name failure reports give the calling thread: its own name when it has one, "main"
// on the process's main thread, "<unnamed>" otherwise.
std::string current_thread_name();
void set_current_thread_name(std::string name);

}  // namespace failure
