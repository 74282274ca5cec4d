#pragma once
// Runs the failure scenarios helper and normalises what varies between runs.

#include <string>
#include <vector>

#include "platform/child/run_child.hpp"

namespace failure_test {

platform::ChildOutput run_scenario(const std::string& name,
                                   const std::vector<platform::EnvEdit>& env = {});

// Thread ids become "<tid>"; the frames of a backtrace become one "<frames>" line.
std::string normalise_report(const std::string& text);

// "exit 101", "signal 6" and the like, for golden files.
std::string describe_end(const platform::ExitStatus& status);

}  // namespace failure_test
