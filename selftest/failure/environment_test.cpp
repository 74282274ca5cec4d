/*
 * Checks the platform's environment functions against the real environment of the test process:
 * set, read, snapshot and remove, the non-empty query, refused names and values, and use from
 * several threads. The cases share one variable, NAME, so each case that stores a value in it
 * holds a RemoveAtEnd, whose destructor unsets it even when an ASSERT leaves the case early.
 */
#include "platform/process/environment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "failure/debug_form.hpp"

namespace {

const std::string NAME = "FAILURE_SELFTEST_VARIABLE";

// Removes the variable however the test ends.
struct RemoveAtEnd {
    ~RemoveAtEnd() { (void)platform::remove_env_var(NAME); }
};

TEST(Environment, SetReadAndRemoveRoundTrip) {
    RemoveAtEnd cleanup;
    // The empty string is a value like the others, so reading it back must give "" and not
    // nullopt, and "a=b;c" must come out of the snapshot whole although it contains the '=' that
    // separates name from value.
    const std::string values[] = {"plain", "", "gr\u00fc\u00dfe \u4e2d \U0001f600", "a=b;c"};
    for (const auto& value : values) {
        ASSERT_TRUE(platform::set_env_var(NAME, value).ok()) << value;
        EXPECT_EQ(platform::env_var(NAME), value);
        const auto snapshot = platform::env_snapshot();
        EXPECT_NE(std::find(snapshot.begin(), snapshot.end(), std::make_pair(NAME, value)),
                  snapshot.end())
            << value;
    }
    ASSERT_TRUE(platform::remove_env_var(NAME).ok());
    EXPECT_EQ(platform::env_var(NAME), std::nullopt);
    EXPECT_TRUE(platform::remove_env_var(NAME).ok())
        << "removing an unset variable is not an error";
}

TEST(Environment, NotEmptyWhateverTheValue) {
    RemoveAtEnd cleanup;
    ASSERT_TRUE(platform::remove_env_var(NAME).ok());
    EXPECT_FALSE(platform::env_var_not_empty(NAME));
    const std::pair<std::string, bool> cases[] = {
        {"", false}, {"1", true}, {"0", true}, {"\xff is not UTF-8", true}};
    for (const auto& [value, not_empty] : cases) {
        ASSERT_TRUE(platform::set_env_var(NAME, value).ok()) << value;
        EXPECT_EQ(platform::env_var_not_empty(NAME), not_empty) << value;
    }
    // A name that cannot be set counts as not set: the query answers false and has no error to
    // report.
    EXPECT_FALSE(platform::env_var_not_empty("A=B"));
}

TEST(Environment, InvalidNamesAreRefused) {
    // The explicit length 3 keeps the NUL inside the string; built from the literal alone it would
    // end after "A".
    for (const std::string& name : {std::string("A=B"), std::string(), std::string("A\0B", 3)}) {
        const auto set = platform::set_env_var(name, "x");
        ASSERT_FALSE(set.ok()) << name;
        EXPECT_EQ(set.error().kind(), platform::ErrorKind::InvalidInput)
            << failure::debug_io_error(set.error());
        EXPECT_FALSE(platform::remove_env_var(name).ok()) << name;
        EXPECT_EQ(platform::env_var(name), std::nullopt) << name;
    }
    EXPECT_FALSE(platform::set_env_var(NAME, std::string("a\0b", 3)).ok());
}

TEST(Environment, ConcurrentReadersAndWritersDoNotRace) {
    RemoveAtEnd cleanup;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2 == 0) {
                    (void)platform::set_env_var(NAME, std::to_string(i));
                } else {
                    const auto value = platform::env_var(NAME);
                    // A reader may run before the first write and find nothing, but the writers (t
                    // = 0 and 2) store "0" to "199", so a value that is there is never empty.
                    if (value) {
                        EXPECT_FALSE(value->empty());
                    }
                    (void)platform::env_snapshot();
                }
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
}

}  // namespace
