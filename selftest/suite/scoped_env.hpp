#pragma once
// Sets or removes one environment variable for a test's scope, then puts it back.

#include <optional>
#include <string>

#include "platform/environment.hpp"

namespace selftest {

class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value)
        : name_(std::move(name)), saved_(platform::env_var(name_)) {
        apply(value);
    }
    ~ScopedEnv() { apply(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const std::optional<std::string>& value) {
        if (value) {
            (void)platform::set_env_var(name_, *value);
        } else {
            (void)platform::remove_env_var(name_);
        }
    }

    std::string name_;
    std::optional<std::string> saved_;
};

}  // namespace selftest
