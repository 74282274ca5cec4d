#pragma once
// The runner environment a settings test starts from: none of the runner's variables, then
// exactly the ones the test names.

#include <string>
#include <utility>
#include <vector>

#include "selftest/support/scoped_env.hpp"

namespace settings_test {

// The variables parse_settings, color_enabled and effective_threads read.
inline const std::vector<std::string>& runner_variables() {
    static const std::vector<std::string> names = {
        "ALLOW_UNSTABLE_OPTIONS", "TEST_NOCAPTURE", "TEST_SHUFFLE",
        "TEST_SHUFFLE_SEED",      "TEST_TIME_UNIT", "TEST_TIME_INTEGRATION",
        "TEST_TIME_DOCTEST",      "TEST_THREADS",   "NO_COLOR",
    };
    return names;
}

using EnvSettings = std::vector<std::pair<std::string, std::string>>;

// For a selftest::ScopedEnv: every runner variable removed, then `settings` set in order.
inline std::vector<selftest::EnvSetting> runner_environment(const EnvSettings& settings) {
    std::vector<selftest::EnvSetting> edits;
    for (const std::string& name : runner_variables())
        edits.push_back({name, std::nullopt});
    for (const auto& [name, value] : settings)
        edits.push_back({name, value});
    return edits;
}

}  // namespace settings_test
