/*
 * Saves each variable's present value, or its absence, before changing it; the destructor passes
 * the saved settings to the same set_or_remove, last one first.
 */
#include "selftest/support/scoped_env.hpp"

#include <utility>

#include "platform/process/environment.hpp"

namespace selftest {

namespace {

void set_or_remove(const EnvSetting& setting) {
    if (setting.value) {
        (void)platform::set_env_var(setting.name, *setting.value);
    } else {
        (void)platform::remove_env_var(setting.name);
    }
}

}  // namespace

ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) {
    apply({std::move(name), std::move(value)});
}

ScopedEnv::ScopedEnv(const std::vector<EnvSetting>& settings) {
    for (const EnvSetting& setting : settings)
        apply(setting);
}

ScopedEnv::~ScopedEnv() {
    for (auto saved = saved_.rbegin(); saved != saved_.rend(); ++saved)
        set_or_remove(*saved);
}

// With A unset, the settings A=1, A=2 save none, then 1; undone backwards, A becomes 1, then
// unset.
void ScopedEnv::apply(const EnvSetting& setting) {
    saved_.push_back({setting.name, platform::env_var(setting.name)});
    set_or_remove(setting);
}

}  // namespace selftest
