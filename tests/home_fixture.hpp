#pragma once
// What every test of the suite stands on: the lock that serialises the bodies, a private
// temporary home, the environment pointing the tool at it, and the sentinel file.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "tests/failure_artefacts.hpp"

namespace suite {

inline constexpr const char* OVERRIDE_VERSION = "9.9.9";
inline constexpr const char* SENTINEL_FILE_NAME = "last-seen-version.json";
// A real sentinel holds one short version text; anything larger is not one and is not read.
inline constexpr std::size_t SENTINEL_MAX_BYTES = 64 * 1024;

// A process-wide lock guarding no data. It remembers whether a holder failed while holding
// it; the mark changes nothing for the next holder, so one failed test never blocks or
// fails the tests after it.
class EnvLock {
  public:
    class Guard {
      public:
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

      private:
        friend class EnvLock;
        explicit Guard(EnvLock& lock);

        EnvLock& lock_;
        int exceptions_at_entry_;
    };

    EnvLock() = default;
    EnvLock(const EnvLock&) = delete;
    EnvLock& operator=(const EnvLock&) = delete;

    // Blocks until the lock is free, also when a failed holder left it.
    [[nodiscard]] Guard acquire();
    bool left_by_failed_holder() const { return failed_holder_.load(); }

  private:
    std::mutex mutex_;
    std::atomic<bool> failed_holder_{false};
};

extern EnvLock ENV_LOCK;

// The fast, non-cryptographic source of temporary names.
class TempNameGenerator {
  public:
    explicit TempNameGenerator(std::uint64_t seed) { reseed(seed); }
    void reseed(std::uint64_t seed);
    // ".tmp" followed by 6 characters drawn uniformly from A-Z, a-z and 0-9.
    std::string next_name();

  private:
    std::uint64_t next_u64();
    std::uint64_t state_ = 0;
};

// Creates a new directory directly inside `base` under a fresh name from `generator`,
// retrying while names are taken, at most 65536 times; before the fourth attempt the
// generator is reseeded from the system's secure source. `create_dir` creates one
// directory exclusively. Returns the directory's path.
platform::IoResult<std::string> create_unique_dir(
    const std::string& base, TempNameGenerator& generator,
    const std::function<platform::IoResult<void>(const std::string&)>& create_dir);

// Removes a home with everything in it. A home that cannot be removed is reported on
// standard error, naming the path, the entry left in it where the platform says which, and
// the error, and is otherwise let be: a test's result does not depend on it. One that is
// already gone is not reported.
void remove_temp_home(const std::string& path) noexcept;

// A directory private to the current user, created for one test and removed with
// everything in it when the object goes, or when the process ends first (see
// remove_temp_home).
class TempHome {
  public:
    // Inside TEST_TMPDIR when a test driver gives one (its sandbox may let the test write
    // nowhere else), otherwise inside the system's temporary directory.
    static platform::IoResult<TempHome> create();

    ~TempHome();
    TempHome(TempHome&& other) noexcept;
    TempHome& operator=(TempHome&&) = delete;
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::string& path() const { return path_; }

  private:
    explicit TempHome(std::string path);
    std::string path_;  // empty once moved from
    // Declared last, so it is dropped only after the destructor removed the directory: an
    // exit clean-up that starts meanwhile still removes it.
    platform::ExitCleanup removal_at_exit_;
};

// Points TAVRIN_HOME, CLAUDE_PLUGIN_ROOT and TAVRIN_OVERRIDE_PKG_VERSION at the test's
// home for the guard's lifetime; afterwards each is restored, or removed when it was unset
// (or held a value that is not valid Unicode).
class EnvGuard {
  public:
    EnvGuard(const std::string& home, const std::string& plugin_root,
             std::optional<std::string> override_version,
             std::source_location where = std::source_location::current());
    // Throws only when a restore fails while no other failure is propagating.
    ~EnvGuard() noexcept(false);
    EnvGuard(const EnvGuard&) = delete;
    EnvGuard& operator=(const EnvGuard&) = delete;

  private:
    struct Saved {
        const char* name;
        std::optional<std::string> value;
    };
    Saved saved_[3];
    std::source_location where_;
};

// The prologue every test body starts with: takes ENV_LOCK, creates a TempHome and points
// the environment at it with OVERRIDE_VERSION. However the body ends, the members go in
// reverse: the environment is restored, the home removed, the lock released. A home that
// cannot be created or a variable the system refuses fails the test at `where`.
class IsolatedHome {
  public:
    explicit IsolatedHome(std::source_location where = std::source_location::current());
    IsolatedHome(const IsolatedHome&) = delete;
    IsolatedHome& operator=(const IsolatedHome&) = delete;

    const std::string& path() const { return home_.path(); }

  private:
    EnvLock::Guard lock_;
    TempHome home_;
    EnvGuard environment_;
    // Dropped first, while the home is still there to keep its sentinel from.
    FailureArtefacts artefacts_;
};

// The whole sentinel file as UTF-8; nothing when it is absent, unreadable, not a regular
// file, larger than SENTINEL_MAX_BYTES or not UTF-8. Never waits on what the tool left there.
std::optional<std::string> read_sentinel_file(const std::string& home);

// Creates or truncates the sentinel as {"version":"<version>"} (the version unescaped);
// a write error fails the test at the caller's position.
void write_sentinel_file(const std::string& home, std::string_view version,
                         std::source_location where = std::source_location::current());

}  // namespace suite
