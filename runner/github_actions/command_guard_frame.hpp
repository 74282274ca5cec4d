#pragma once
// The frame of captured output in the console reports on GitHub Actions.

#include <memory>

#include "runner/report/output_block_frame.hpp"

namespace runner::github_actions {

// Each block between "::stop-commands::TOKEN" and "::TOKEN::", a fresh unguessable token
// each time, so that no line of what tests and the tool printed is read as a workflow
// command; a failed test's block also inside "::group::NAME" and "::endgroup::", so the log
// folds it. Without a secure random source for the token the output is not shown.
std::shared_ptr<OutputBlockFrame> make_command_guard_frame();

}  // namespace runner::github_actions
