/*
 * Collects a test driver's requests from environment variables and folds them into the run
 * settings. The shard is read first, and an error there ends the reading with its text; the
 * remaining variables are taken as they are. Folding looks at the filters and fail-fast already in
 * the settings, so it has to come after the command line is parsed. The status, premature-exit and
 * warnings paths stay in the protocol for the caller.
 */
#include "runner/protocol/test_protocol.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "platform/process/environment.hpp"
#include "runner/options/number_rule.hpp"

namespace runner {

std::optional<std::string> non_empty_var(std::string_view name) {
    std::optional<std::string> value = platform::env_var(name);
    if (value && value->empty())
        return std::nullopt;
    return value;
}

namespace {

// Drops the parser's reason for a refusal, since read_shard words its own errors around the
// original text.
std::optional<std::uint64_t> number(const std::string& text) {
    const NumberResult parsed = parse_number(text);
    if (const auto* value = std::get_if<std::uint64_t>(&parsed))
        return *value;
    return std::nullopt;
}

// An empty optional means no sharding was asked for; a string is the error text.
std::variant<std::optional<ShardSpec>, std::string> read_shard() {
    const std::optional<std::string> total_text = non_empty_var("TEST_TOTAL_SHARDS");
    const std::optional<std::string> index_text = non_empty_var("TEST_SHARD_INDEX");
    if (!total_text && !index_text)
        return std::optional<ShardSpec>{};
    if (!total_text)
        return std::string(
            "TEST_SHARD_INDEX is set but TEST_TOTAL_SHARDS is not; sharding "
            "needs both");
    if (!index_text)
        return std::string(
            "TEST_TOTAL_SHARDS is set but TEST_SHARD_INDEX is not; sharding "
            "needs both");
    const std::optional<std::uint64_t> total = number(*total_text);
    // Zero is refused because no index could be below it.
    if (!total || *total == 0)
        return fmt::format("TEST_TOTAL_SHARDS is `{}`, should be a positive integer.", *total_text);
    const std::optional<std::uint64_t> index = number(*index_text);
    if (!index)
        return fmt::format("TEST_SHARD_INDEX is `{}`, should be a number.", *index_text);
    // Indexes count from 0: with a total of 3, 0 to 2 pass and 3 is refused.
    if (*index >= *total)
        return fmt::format("TEST_SHARD_INDEX is `{}`, should be less than TEST_TOTAL_SHARDS ({}).",
                           *index_text, *total);
    return std::optional<ShardSpec>{ShardSpec{*index, *total}};
}

}  // namespace

std::variant<TestProtocol, std::string> read_test_protocol() {
    auto shard = read_shard();
    if (auto* error = std::get_if<std::string>(&shard))
        return std::move(*error);
    TestProtocol protocol;
    protocol.shard = std::get<std::optional<ShardSpec>>(shard);
    if (protocol.shard)
        protocol.shard_status_file = non_empty_var("TEST_SHARD_STATUS_FILE");
    protocol.xml_output_file = non_empty_var("XML_OUTPUT_FILE");
    protocol.test_only = non_empty_var("TESTBRIDGE_TEST_ONLY");
    // Only the exact text "1" turns this on; an unset variable compares unequal.
    protocol.fail_fast = platform::env_var("TESTBRIDGE_TEST_RUNNER_FAIL_FAST") == "1";
    protocol.premature_exit_file = non_empty_var("TEST_PREMATURE_EXIT_FILE");
    protocol.warnings_file = non_empty_var("TEST_WARNINGS_OUTPUT_FILE");
    return protocol;
}

void apply_test_protocol(const TestProtocol& protocol, RunSettings& settings) {
    if (protocol.test_only && settings.filters.empty())
        settings.filters.push_back(*protocol.test_only);
    settings.fail_fast = settings.fail_fast || protocol.fail_fast;
    settings.shard = protocol.shard;
    // Assigned without a condition, so an unset variable clears any earlier value.
    settings.junit_file = protocol.xml_output_file;
}

}  // namespace runner
