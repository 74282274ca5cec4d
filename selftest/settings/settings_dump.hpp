#pragma once
// A readable rendering of parse outcomes, for comparing whole results.

#include <string>

#include "runner/options/settings.hpp"

namespace settings_test {

// Every field of the settings, one per line.
std::string dump_settings(const runner::RunSettings& settings);
// "Parsed" with the settings, "HelpShown", or "Rejected: <text>".
std::string dump_outcome(const runner::ParseOutcome& outcome);

}  // namespace settings_test
