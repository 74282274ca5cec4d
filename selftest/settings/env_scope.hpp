/*
 * Puts the process environment into a known state for the lifetime of an EnvScope. The constructor
 * records and removes each variable in runner_variables and then applies the caller's settings;
 * the destructor puts the recorded state back. Only the listed variables are recorded.
 */
#pragma once
// Gives a test a known runner environment and restores the previous one afterwards.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/environment.hpp"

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

class EnvScope {
  public:
    explicit EnvScope(const EnvSettings& settings) {
        for (const std::string& name : runner_variables()) {
            saved_.emplace_back(name, platform::env_var(name));
            (void)platform::remove_env_var(name);
        }
        // Applied after the loop above, which would otherwise record these values as the previous
        // ones and remove them.
        for (const auto& [name, value] : settings)
            (void)platform::set_env_var(name, value);
    }
    ~EnvScope() {
        for (const auto& [name, value] : saved_) {
            // An empty optional means the variable was unset, which is different from being set to
            // an empty string.
            if (value) {
                (void)platform::set_env_var(name, *value);
            } else {
                (void)platform::remove_env_var(name);
            }
        }
    }
    EnvScope(const EnvScope&) = delete;
    EnvScope& operator=(const EnvScope&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace settings_test
