#pragma once
// What a test driver such as Bazel asks of the program through the environment (it passes
// no arguments): run one shard of the tests, say that sharding is honoured, write a JUnit
// file, take a filter and fail-fast from the driver's own flags, mark a run that ends
// early, collect warnings. When none of the variables is set, nothing here changes a run.

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "runner/options/settings.hpp"

namespace runner {

struct TestProtocol {
    std::optional<ShardSpec> shard;                  // TEST_TOTAL_SHARDS, TEST_SHARD_INDEX
    std::optional<std::string> shard_status_file;    // TEST_SHARD_STATUS_FILE, only with a shard
    std::optional<std::string> xml_output_file;      // XML_OUTPUT_FILE
    std::optional<std::string> test_only;            // TESTBRIDGE_TEST_ONLY
    bool fail_fast = false;                          // TESTBRIDGE_TEST_RUNNER_FAIL_FAST=1
    std::optional<std::string> premature_exit_file;  // TEST_PREMATURE_EXIT_FILE
    std::optional<std::string> warnings_file;        // TEST_WARNINGS_OUTPUT_FILE
};

// Reads the variables; an empty value counts as unset. A shard setting that cannot be
// honoured (one variable without the other, not a number, an index outside 0..total-1)
// gives its error text, without the "error: " prefix.
std::variant<TestProtocol, std::string> read_test_protocol();

// A variable of a CI's or test driver's environment, where an empty value counts as unset.
std::optional<std::string> non_empty_var(std::string_view name);

// Folds the protocol into the settings. The command line wins where both speak:
// TESTBRIDGE_TEST_ONLY is the filter only when the command line gives none (--exact and
// --skip apply to it as to any filter); fail-fast is on when either asks for it; the
// shard is taken from the filtered tests, whatever the command line selected.
void apply_test_protocol(const TestProtocol& protocol, RunSettings& settings);

}  // namespace runner
