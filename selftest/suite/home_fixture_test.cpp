/*
 * Checks the fixtures that give a test its own home directory and environment. The TempHome tests
 * create real directories, while the naming tests pass create_unique_dir a lambda in place of the
 * directory-making step, so they can script which names are taken without touching the disk. The
 * environment tests first set known values with ScopedEnv, let EnvGuard or IsolatedHome change
 * them in an inner scope, and compare after that scope has closed. The process environment is
 * state shared by all of these, so each test has to leave it as found. The last tests cover the
 * lock's failure mark and the sentinel file's round trip.
 */
#include "tests/home_fixture.hpp"

#include <gtest/gtest.h>

#include "selftest/suite/utf8_path.hpp"

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "platform/files/filesystem.hpp"
#include "platform/os.hpp"
#include "platform/process/environment.hpp"
#include "selftest/support/raised_failure.hpp"
#include "selftest/support/scoped_env.hpp"

namespace {

namespace fs = std::filesystem;
using suite::TempHome;

// Plain ASCII ranges are compared instead of calling isalnum, so the answer does not depend on the
// locale or on whether char is signed.
bool is_name_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

TEST(TempHomeTest, TwoHomesAreDistinctDirectoriesDirectlyInTheTempDirectory) {
    auto first = TempHome::create();
    auto second = TempHome::create();
    ASSERT_TRUE(first.ok() && second.ok());
    const std::string temp = platform::temp_dir().value();

    EXPECT_NE(first.value().path(), second.value().path());
    for (const TempHome* home : {&first.value(), &second.value()}) {
        EXPECT_EQ(platform::parent_dir(home->path()), temp);
        const std::string name = platform::file_name(home->path());
        // Ten characters are the four of ".tmp" plus six generated ones. The size is asserted
        // before substr so that the checks below look at a name of the expected shape.
        ASSERT_EQ(name.size(), 10u) << name;
        EXPECT_EQ(name.substr(0, 4), ".tmp");
        for (char c : name.substr(4))
            EXPECT_TRUE(is_name_char(c)) << name;
        EXPECT_TRUE(fs::is_directory(selftest::to_path(home->path())));
    }
}

TEST(TempHomeTest, IsPrivateToTheCurrentUser) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok());
    const auto permissions = fs::status(selftest::to_path(home.value().path())).permissions();
    // Windows reports no POSIX modes; there the access list does the same job.
    if (!platform::is_windows()) {
        // Masking with perms::all keeps only the nine read, write and execute bits, so a
        // set-group-ID bit taken over from the parent directory does not upset the comparison.
        // What is left must be exactly 0700.
        EXPECT_EQ(permissions & fs::perms::all, fs::perms::owner_all);
    }
}

TEST(TempHomeTest, DropRemovesTheTreeButNotWhatALinkInsidePointsTo) {
    auto outside = TempHome::create();
    ASSERT_TRUE(outside.ok());
    const std::string kept_file = platform::join_path(outside.value().path(), "keep.txt");
    ASSERT_TRUE(platform::write_file(kept_file, "keep").ok());

    // Declared outside the inner block because the path is still needed once the TempHome that
    // owned it has been destroyed.
    std::string home_path;
    {
        auto home = TempHome::create();
        ASSERT_TRUE(home.ok());
        home_path = home.value().path();
        const fs::path root = selftest::to_path(home_path);
        fs::create_directories(root / "zorbelry" / "deep");
        ASSERT_TRUE(
            platform::write_file(selftest::from_path(root / "zorbelry" / "deep" / "f"), "x").ok());
        // The error_code overload reports a refused link instead of throwing. Where links cannot
        // be made, the rest of the test still checks that a nested tree is removed.
        std::error_code link_error;
        fs::create_directory_symlink(selftest::to_path(outside.value().path()), root / "escape",
                                     link_error);
        if (link_error)
            std::cerr << "no directory links here: " << link_error.message() << "\n";
    }
    // The TempHome was destroyed at the closing brace above, so the tree must be gone by now. A
    // removal that followed "escape" would have deleted keep.txt in the other home, which the next
    // check would notice.
    EXPECT_FALSE(platform::path_exists(home_path));
    EXPECT_EQ(platform::read_file(kept_file).value(), "keep");
}

TEST(TempHomeTest, NamesComeFromTheGeneratorAndRetryWhileTaken) {
    suite::TempNameGenerator generator(42);
    std::vector<std::string> attempted;
    auto taken_twice = [&](const std::string& path) -> platform::IoResult<void> {
        // The path is recorded before the size is tested, so the count includes the current call:
        // calls 1 and 2 report AlreadyExists and call 3 succeeds.
        attempted.push_back(path);
        if (attempted.size() <= 2)
            return platform::IoError::from_kind(platform::ErrorKind::AlreadyExists);
        return {};
    };
    auto created = suite::create_unique_dir("base", generator, taken_twice);
    ASSERT_TRUE(created.ok());
    ASSERT_EQ(attempted.size(), 3u);
    EXPECT_EQ(created.value(), attempted.back());
    // A set drops duplicates, so a size of 3 proves that each retry used a new name and did not
    // try the taken one again.
    EXPECT_EQ(std::set<std::string>(attempted.begin(), attempted.end()).size(), 3u);

    // A second generator with seed 42 yields the same first name, which shows that the names
    // depend on the generator passed in and that the path is the base joined with that name.
    suite::TempNameGenerator same_seed(42);
    EXPECT_EQ(attempted.front(), platform::join_path("base", same_seed.next_name()));
}

TEST(TempHomeTest, ReseedsBeforeTheFourthAttempt) {
    suite::TempNameGenerator generator(7);
    // Runs beside the generator under test from the same seed, but is advanced only by this test,
    // so it shows what the names would be without reseeding.
    suite::TempNameGenerator unreseeded(7);
    std::vector<std::string> attempted;
    auto taken_four_times = [&](const std::string& path) -> platform::IoResult<void> {
        attempted.push_back(platform::file_name(path));
        if (attempted.size() <= 4)
            return platform::IoError::from_kind(platform::ErrorKind::AlreadyExists);
        return {};
    };
    ASSERT_TRUE(suite::create_unique_dir("base", generator, taken_four_times).ok());
    ASSERT_EQ(attempted.size(), 5u);
    // These three calls also move the reference generator on, so the next call after the loop
    // gives its fourth name, the right one to hold against attempted[3]. Adding or removing a call
    // here would compare different positions.
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(attempted[i], unreseeded.next_name());
    EXPECT_NE(attempted[3], unreseeded.next_name());
}

TEST(TempHomeTest, GivesUpAfter65536TakenNamesAndReturnsOtherErrorsAtOnce) {
    suite::TempNameGenerator generator(1);
    std::size_t attempts = 0;
    auto always_taken = [&](const std::string&) -> platform::IoResult<void> {
        ++attempts;
        return platform::IoError::from_kind(platform::ErrorKind::AlreadyExists);
    };
    auto exhausted = suite::create_unique_dir("base", generator, always_taken);
    ASSERT_FALSE(exhausted.ok());
    // The limit counts calls, not retries: the callback runs 65536 times in total, and the error
    // of the last failure keeps its kind while its text gains the reason and the quoted base
    // directory.
    EXPECT_EQ(attempts, 65536u);
    EXPECT_EQ(exhausted.error().kind(), platform::ErrorKind::AlreadyExists);
    EXPECT_NE(exhausted.error().text().find("too many temporary files exist"), std::string::npos);
    EXPECT_NE(exhausted.error().text().find("\"base\""), std::string::npos);

    // The counter is shared by both halves of the test and must start again from zero, or the
    // single expected call would be added to the 65536 before it.
    attempts = 0;
    auto refused = [&](const std::string&) -> platform::IoResult<void> {
        ++attempts;
        return platform::IoError::from_kind(platform::ErrorKind::PermissionDenied);
    };
    auto denied = suite::create_unique_dir("base", generator, refused);
    ASSERT_FALSE(denied.ok());
    EXPECT_EQ(attempts, 1u);
    EXPECT_EQ(denied.error().kind(), platform::ErrorKind::PermissionDenied);
}

// The order matches the parameters of EnvGuard (home, plugin root, version), and the tests below
// refer to the entries by index, so reordering the list breaks them.
constexpr const char* GUARDED[] = {"TAVRIN_HOME", "CLAUDE_PLUGIN_ROOT",
                                   "TAVRIN_OVERRIDE_PKG_VERSION"};

TEST(EnvGuardTest, PointsTheVariablesAtTheHomeAndRestoresOrRemovesThem) {
    // The starting states differ on purpose: a variable that was set must get its old value back,
    // while one that was unset must be removed again, not left empty.
    selftest::ScopedEnv home("TAVRIN_HOME", "/before/home");
    selftest::ScopedEnv root("CLAUDE_PLUGIN_ROOT", std::nullopt);
    selftest::ScopedEnv version("TAVRIN_OVERRIDE_PKG_VERSION", "1.0.0");
    {
        suite::EnvGuard guard("/h", "/p", std::string("9.9.9"));
        EXPECT_EQ(platform::env_var(GUARDED[0]), "/h");
        EXPECT_EQ(platform::env_var(GUARDED[1]), "/p");
        EXPECT_EQ(platform::env_var(GUARDED[2]), "9.9.9");
    }
    EXPECT_EQ(platform::env_var(GUARDED[0]), "/before/home");
    EXPECT_EQ(platform::env_var(GUARDED[1]), std::nullopt);
    EXPECT_EQ(platform::env_var(GUARDED[2]), "1.0.0");

    {
        // Without a version the guard removes the variable for its scope instead of letting the
        // outer "1.0.0" show through, and still puts that value back afterwards.
        suite::EnvGuard guard("/h", "/p", std::nullopt);
        EXPECT_EQ(platform::env_var(GUARDED[2]), std::nullopt);
    }
    EXPECT_EQ(platform::env_var(GUARDED[2]), "1.0.0");
}

TEST(EnvGuardTest, RestoresWhenTheTestFails) {
    selftest::ScopedEnv version("TAVRIN_OVERRIDE_PKG_VERSION", std::nullopt);
    // The failure leaves the lambda by unwinding, which destroys the guard on the way, so the
    // variables are already restored when the text is compared.
    const auto text = selftest::failure_text_of([] {
        suite::EnvGuard guard("/h", "/p", std::string("9.9.9"));
        failure::raise_failure("boom", {});
    });
    EXPECT_EQ(text, "boom");
    EXPECT_EQ(platform::env_var(GUARDED[2]), std::nullopt);
}

TEST(EnvGuardTest, AValueThatIsNotUnicodeIsRemovedNotRestored) {
    selftest::ScopedEnv home("TAVRIN_HOME", std::nullopt);
    ASSERT_TRUE(platform::set_env_var("TAVRIN_HOME", "\xff\xfe").ok());
    // Windows keeps the environment as UTF-16 and cannot hold these bytes at all.
    if (platform::env_var("TAVRIN_HOME").has_value())
        GTEST_SKIP();
    { suite::EnvGuard guard("/h", "/p", std::nullopt); }
    // The snapshot is searched because env_var cannot settle the question: it gave no value above
    // even while the variable was set to the undecodable bytes.
    for (const auto& [name, value] : platform::env_snapshot())
        EXPECT_NE(name, "TAVRIN_HOME");
}

TEST(EnvGuardTest, ARefusedChangeFailsWithTheNameValueAndSystemText) {
    selftest::ScopedEnv home("TAVRIN_HOME", "/before/home");
    // Both platforms refuse a value with a NUL character.
    const auto text = selftest::failure_text_of(
        [] { suite::EnvGuard guard("/h", std::string("a\0b", 3), std::nullopt); });
    ASSERT_TRUE(text);
    // Calling rfind with position 0 tests for a prefix only. The system's own wording follows it
    // and differs between platforms, so it is left out of the comparison.
    EXPECT_EQ(text->rfind("failed to set environment variable `\"CLAUDE_PLUGIN_ROOT\"` to "
                          "`\"a\\0b\"`: ",
                          0),
              0u)
        << *text;
    // The constructor failed, so the guard's destructor never ran, yet the home variable must
    // still hold its earlier value.
    EXPECT_EQ(platform::env_var("TAVRIN_HOME"), "/before/home");
}

// The prologue every test body shares, and its undoing in the epilogue whether the body
// returns or fails; a failing body leaves the lock marked, so the lock was held throughout.
TEST(IsolatedHomeTest, PointsTheEnvironmentAtAFreshHomeAndUndoesItHoweverTheBodyEnds) {
    selftest::ScopedEnv home("TAVRIN_HOME", "/before/home");
    selftest::ScopedEnv root("CLAUDE_PLUGIN_ROOT", std::nullopt);
    selftest::ScopedEnv version("TAVRIN_OVERRIDE_PKG_VERSION", "1.0.0");
    for (const bool body_fails : {false, true}) {
        SCOPED_TRACE(body_fails ? "failing body" : "returning body");
        // Lives outside the lambda because the directory is looked for again after IsolatedHome
        // has been destroyed.
        std::string path;
        const auto raised = selftest::raised_by([&] {
            const suite::IsolatedHome isolated;
            path = isolated.path();
            EXPECT_TRUE(fs::is_directory(selftest::to_path(path)));
            EXPECT_EQ(platform::env_var(GUARDED[0]), path);
            EXPECT_EQ(platform::env_var(GUARDED[1]), path);
            EXPECT_EQ(platform::env_var(GUARDED[2]), suite::OVERRIDE_VERSION);
            if (body_fails)
                failure::raise_failure("boom", {});
        });
        EXPECT_EQ(raised.has_value(), body_fails);
        // An empty path would mean the body never got as far as reading it, and the check that the
        // directory is gone would then prove nothing.
        EXPECT_FALSE(path.empty());
        EXPECT_FALSE(platform::path_exists(path));
        EXPECT_EQ(platform::env_var(GUARDED[0]), "/before/home");
        EXPECT_EQ(platform::env_var(GUARDED[1]), std::nullopt);
        EXPECT_EQ(platform::env_var(GUARDED[2]), "1.0.0");
        if (body_fails) {
            EXPECT_TRUE(suite::ENV_LOCK.left_by_failed_holder());
        }
    }
}

TEST(EnvLockTest, AFailedHolderIsMarkedAndDoesNotBlockTheNext) {
    // A lock local to the test keeps the failure mark set below away from the shared ENV_LOCK.
    suite::EnvLock lock;
    EXPECT_FALSE(lock.left_by_failed_holder());
    { auto guard = lock.acquire(); }
    EXPECT_FALSE(lock.left_by_failed_holder());

    EXPECT_THROW(
        {
            auto guard = lock.acquire();
            throw std::runtime_error("failed while holding");
        },
        std::runtime_error);
    EXPECT_TRUE(lock.left_by_failed_holder());

    // Taken again from another thread: it must not block or fail.
    bool acquired = false;
    std::thread next([&] {
        auto guard = lock.acquire();
        acquired = true;
    });
    // Joining orders the thread's write before the read below, so a plain bool is enough. If the
    // lock were still held, the test would hang here instead of failing.
    next.join();
    EXPECT_TRUE(acquired);
}

TEST(SentinelFileTest, FreshHomeHasNoneAndWrittenSentinelReadsBackExactly) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok());
    EXPECT_EQ(suite::read_sentinel_file(home.value().path()), std::nullopt);
    suite::write_sentinel_file(home.value().path(), "9.9.9");
    EXPECT_EQ(suite::read_sentinel_file(home.value().path()), R"({"version":"9.9.9"})");
    // The second version is shorter, so the new text is 15 bytes against 19. A write that did not
    // truncate the file would leave four old bytes at its end.
    suite::write_sentinel_file(home.value().path(), "1");
    EXPECT_EQ(suite::read_sentinel_file(home.value().path()), R"({"version":"1"})");
}

TEST(SentinelFileTest, NotUtf8ReadsAsNoneAndAFailedWriteFailsTheTest) {
    auto home = TempHome::create();
    ASSERT_TRUE(home.ok());
    const std::string sentinel = platform::join_path(home.value().path(), "last-seen-version.json");
    ASSERT_TRUE(platform::write_file(sentinel, "{\"version\":\"\xff\"}").ok());
    EXPECT_EQ(suite::read_sentinel_file(home.value().path()), std::nullopt);

    // The directory is never created, so the write has to fail, which also shows that
    // write_sentinel_file does not make missing parents.
    const std::string missing_dir = platform::join_path(home.value().path(), "missing");
    const auto text =
        selftest::failure_text_of([&] { suite::write_sentinel_file(missing_dir, "9.9.9"); });
    ASSERT_TRUE(text);
    // The numeric code after this prefix depends on the platform, so only the text before it and
    // the error kind are compared.
    EXPECT_EQ(text->rfind("called `require_ok` on an error result: Os { code: ", 0), 0u) << *text;
    EXPECT_NE(text->find("kind: NotFound"), std::string::npos) << *text;
}

}  // namespace
