#pragma once
// The static description of one registered test: what a test table holds.

#include <optional>
#include <string>
#include <string_view>

namespace runner {

enum class TestKind { Unit, Integration, Doc, Unknown };

// Whether a test must end in an assertion failure, and optionally a text its message must
// contain.
struct ExpectedFailure {
    enum class Mode { No, Yes, WithText };
    Mode mode = Mode::No;
    std::string_view text;

    static constexpr ExpectedFailure no() { return {Mode::No, {}}; }
    static constexpr ExpectedFailure yes() { return {Mode::Yes, {}}; }
    static constexpr ExpectedFailure with_text(std::string_view t) { return {Mode::WithText, t}; }
};

// What a test function returns: success, or a failure text it reports without raising.
struct TestReturn {
    std::optional<std::string> failure_text;

    static TestReturn success() { return {}; }
    static TestReturn failure(std::string text) { return {std::move(text)}; }
};
using TestFn = TestReturn (*)();

class Bencher;  // the benchmark driver, see runner/engine/bencher.hpp
using BenchFn = void (*)(Bencher&);

struct TestDescriptor {
    std::string_view name;
    bool ignore = false;
    std::optional<std::string_view> ignore_message;
    std::string_view source_path;
    unsigned start_line = 0;
    unsigned start_col = 0;
    unsigned end_line = 0;
    unsigned end_col = 0;
    ExpectedFailure should_panic = ExpectedFailure::no();
    bool expect_compile_failure = false;
    bool compile_only = false;
    TestKind kind = TestKind::Unknown;
    TestFn run = nullptr;
    // Set for benchmark entries instead of `run`.
    BenchFn bench = nullptr;
};

}  // namespace runner
