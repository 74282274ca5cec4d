#include "tests/home_fixture.hpp"

#include <fmt/format.h>

#include <chrono>
#include <exception>
#include <thread>

#include "failure/assertion.hpp"
#include "failure/checks.hpp"
#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/files/random.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "runner/engine/test_clock.hpp"
#include "runner/protocol/warnings_file.hpp"
#include "text/utf8.hpp"

namespace suite {

EnvLock ENV_LOCK;

EnvLock::Guard EnvLock::acquire() {
    mutex_.lock();
    // The bodies take turns here; a test's time is its own, not its wait for the others.
    runner::restart_test_clock();
    return Guard(*this);
}

EnvLock::Guard::Guard(EnvLock& lock)
    : lock_(lock), exceptions_at_entry_(std::uncaught_exceptions()) {}

EnvLock::Guard::~Guard() {
    if (std::uncaught_exceptions() > exceptions_at_entry_)
        lock_.failed_holder_.store(true);
    lock_.mutex_.unlock();
}

namespace {

constexpr std::string_view NAME_ALPHABET =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr int NAME_RANDOM_CHARS = 6;
constexpr int MAX_ATTEMPTS = 65536;
constexpr int RESEED_BEFORE_ATTEMPT = 4;

// Different per thread and per process without asking the secure source, which is kept
// for the reseed after repeated collisions.
std::uint64_t cheap_seed() {
    const auto ticks = static_cast<std::uint64_t>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count());
    const auto thread = std::hash<std::thread::id>{}(std::this_thread::get_id());
    static constexpr int anchor = 0;
    return ticks ^ (static_cast<std::uint64_t>(thread) << 1) ^
           reinterpret_cast<std::uintptr_t>(&anchor);
}

TempNameGenerator& thread_name_generator() {
    thread_local TempNameGenerator generator(cheap_seed());
    return generator;
}

bool name_taken(const platform::IoError& error) {
    return error.kind() == platform::ErrorKind::AlreadyExists ||
           error.kind() == platform::ErrorKind::AddrInUse;
}

}  // namespace

void TempNameGenerator::reseed(std::uint64_t seed) {
    state_ = seed;
}

// SplitMix64: fast, and every seed (zero included) gives a full-period sequence.
std::uint64_t TempNameGenerator::next_u64() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

std::string TempNameGenerator::next_name() {
    std::string name = ".tmp";
    // Rejection sampling keeps the draw uniform over the 62 characters.
    constexpr std::uint64_t alphabet_size = NAME_ALPHABET.size();
    constexpr std::uint64_t limit = UINT64_MAX - UINT64_MAX % alphabet_size;
    for (int i = 0; i < NAME_RANDOM_CHARS; ++i) {
        std::uint64_t draw = next_u64();
        while (draw >= limit)
            draw = next_u64();
        name += NAME_ALPHABET[draw % alphabet_size];
    }
    return name;
}

platform::IoResult<std::string> create_unique_dir(
    const std::string& base, TempNameGenerator& generator,
    const std::function<platform::IoResult<void>(const std::string&)>& create_dir) {
    for (int attempt = 1; attempt <= MAX_ATTEMPTS; ++attempt) {
        if (attempt == RESEED_BEFORE_ATTEMPT) {
            if (auto seed = platform::secure_random_u64())
                generator.reseed(*seed);
        }
        const std::string path = platform::join_path(base, generator.next_name());
        auto created = create_dir(path);
        if (created.ok())
            return path;
        if (!name_taken(created.error()))
            return created.error();
    }
    const auto inner = platform::IoError::with_message(platform::ErrorKind::AlreadyExists,
                                                       "too many temporary files exist");
    return platform::IoError::wrapping(
        platform::ErrorKind::AlreadyExists,
        failure::debug_record("PathError", {{"path", failure::debug_text(base)},
                                            {"error", failure::debug_io_error(inner)}}),
        fmt::format("{} at path {}", failure::display_io_error(inner), failure::debug_text(base)));
}

platform::IoResult<TempHome> TempHome::create() {
    std::string base = platform::env_var("TEST_TMPDIR").value_or("");
    if (base.empty()) {
        PLATFORM_TRY_ASSIGN(base, platform::temp_dir());
    }
    // Made and registered for removal at exit as one step, so that a run ending meanwhile
    // cannot leave the new directory behind.
    return platform::make_unless_exiting([&]() -> platform::IoResult<TempHome> {
        PLATFORM_TRY_ASSIGN(std::string path, create_unique_dir(base, thread_name_generator(),
                                                                platform::create_private_dir));
        return TempHome(std::move(path));
    });
}

TempHome::TempHome(std::string path)
    : path_(std::move(path)),
      removal_at_exit_(
          platform::CleanupStage::RemoveFiles, [path = path_] { remove_temp_home(path); }, path_) {}

TempHome::TempHome(TempHome&& other) noexcept
    : path_(std::move(other.path_)), removal_at_exit_(std::move(other.removal_at_exit_)) {
    other.path_.clear();
}

void remove_temp_home(const std::string& path) noexcept {
    std::string failed_entry;
    auto removed = platform::remove_dir_all(path, &failed_entry);
    if (removed.ok() || removed.error().kind() == platform::ErrorKind::NotFound)
        return;
    try {
        const std::string left =
            failed_entry.empty()
                ? std::string()
                : fmt::format("could not remove {}: ", failure::debug_text(failed_entry));
        // Straight to the process's standard error: a captured test's output is dropped
        // when it passes, and a home left behind must be seen either way.
        runner::write_warning(fmt::format("warning: failed to remove temporary home {}: {}{}\n",
                                          failure::debug_text(path), left,
                                          failure::display_io_error(removed.error())));
    } catch (...) {
        // Out of memory while formatting: nothing more can be said.
    }
}

TempHome::~TempHome() {
    if (path_.empty())
        return;
    // Removed as one step as far as the exit clean-up is concerned, so the two never remove
    // the same home at once (on Windows a directory being listed cannot be removed, and the
    // process may end before the other removal finishes). Once the process is ending, the
    // clean-up removes the home instead.
    const bool removed_here = platform::unless_exiting([this] {
        remove_temp_home(path_);
        removal_at_exit_.release();
    });
    if (!removed_here)
        removal_at_exit_.leave_to_exit();
}

namespace {

constexpr const char* GUARDED_NAMES[3] = {"TAVRIN_HOME", "CLAUDE_PLUGIN_ROOT",
                                          "TAVRIN_OVERRIDE_PKG_VERSION"};

void set_or_fail(const char* name, const std::string& value, const std::source_location& where) {
    auto result = platform::set_env_var(name, value);
    if (!result.ok()) {
        failure::raise_failure(fmt::format("failed to set environment variable `{}` to `{}`: {}",
                                           failure::debug_text(name), failure::debug_text(value),
                                           failure::display_io_error(result.error())),
                               failure::SourceLocation::from(where));
    }
}

void remove_or_fail(const char* name, const std::source_location& where) {
    auto result = platform::remove_env_var(name);
    if (!result.ok()) {
        failure::raise_failure(
            fmt::format("failed to remove environment variable `{}`: {}", failure::debug_text(name),
                        failure::display_io_error(result.error())),
            failure::SourceLocation::from(where));
    }
}

}  // namespace

EnvGuard::EnvGuard(const std::string& home, const std::string& plugin_root,
                   std::optional<std::string> override_version, std::source_location where)
    : saved_{{GUARDED_NAMES[0], platform::env_var(GUARDED_NAMES[0])},
             {GUARDED_NAMES[1], platform::env_var(GUARDED_NAMES[1])},
             {GUARDED_NAMES[2], platform::env_var(GUARDED_NAMES[2])}},
      where_(where) {
    // A failure below leaves this constructor unfinished, so the destructor would not run:
    // put back what was already changed before letting the failure go on.
    int changed = 0;
    try {
        set_or_fail(GUARDED_NAMES[0], home, where);
        changed = 1;
        set_or_fail(GUARDED_NAMES[1], plugin_root, where);
        changed = 2;
        if (override_version) {
            set_or_fail(GUARDED_NAMES[2], *override_version, where);
        } else {
            remove_or_fail(GUARDED_NAMES[2], where);
        }
    } catch (...) {
        for (int i = 0; i < changed; ++i) {
            if (saved_[i].value) {
                (void)platform::set_env_var(saved_[i].name, *saved_[i].value);
            } else {
                (void)platform::remove_env_var(saved_[i].name);
            }
        }
        throw;
    }
}

EnvGuard::~EnvGuard() noexcept(false) {
    std::optional<platform::IoError> first_error;
    const char* failed_name = nullptr;
    const std::string* failed_value = nullptr;
    for (const Saved& saved : saved_) {
        auto result = saved.value ? platform::set_env_var(saved.name, *saved.value)
                                  : platform::remove_env_var(saved.name);
        if (!result.ok() && !first_error) {
            first_error = result.error();
            failed_name = saved.name;
            failed_value = saved.value ? &*saved.value : nullptr;
        }
    }
    // A failure already on its way out has been reported; a second one would end the process.
    if (!first_error || std::uncaught_exceptions() > 0)
        return;
    if (failed_value != nullptr) {
        failure::raise_failure(
            fmt::format("failed to set environment variable `{}` to `{}`: {}",
                        failure::debug_text(failed_name), failure::debug_text(*failed_value),
                        failure::display_io_error(*first_error)),
            failure::SourceLocation::from(where_));
    }
    failure::raise_failure(
        fmt::format("failed to remove environment variable `{}`: {}",
                    failure::debug_text(failed_name), failure::display_io_error(*first_error)),
        failure::SourceLocation::from(where_));
}

IsolatedHome::IsolatedHome(std::source_location where)
    : lock_(ENV_LOCK.acquire()),
      home_(failure::require_ok(TempHome::create(), where)),
      environment_(home_.path(), home_.path(), OVERRIDE_VERSION, where),
      artefacts_(home_.path()) {}

std::optional<std::string> read_sentinel_file(const std::string& home) {
    auto content = platform::read_regular_file(platform::join_path(home, SENTINEL_FILE_NAME),
                                               SENTINEL_MAX_BYTES);
    if (!content.ok() || !text::is_valid_utf8(content.value()))
        return std::nullopt;
    return std::move(content).value();
}

void write_sentinel_file(const std::string& home, std::string_view version,
                         std::source_location where) {
    const std::string text = fmt::format("{{\"version\":\"{}\"}}", version);
    failure::require_ok(platform::write_file(platform::join_path(home, SENTINEL_FILE_NAME), text),
                        where);
}

}  // namespace suite
