#pragma once
// Sets or removes environment variables for a test's scope, then puts back what was there.

#include <optional>
#include <string>
#include <vector>

namespace selftest {

// One variable and the value it gets; none removes it.
struct EnvSetting {
    std::string name;
    std::optional<std::string> value;
};

class ScopedEnv {
  public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    // Applied in order, so a name given twice ends with its last value.
    explicit ScopedEnv(const std::vector<EnvSetting>& settings);
    // Restores in reverse order, so every name ends with the value it had before.
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    void apply(const EnvSetting& setting);

    std::vector<EnvSetting> saved_;
};

}  // namespace selftest
