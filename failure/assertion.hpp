#pragma once
// Assertion failures: what a failed check raises, and where it stood in the source.

#include <cstdint>
#include <source_location>
#include <string>
#include <string_view>

namespace failure {

struct SourceLocation {
    const char* file = "";  // as the build recorded it, relative to the project root
    std::uint32_t line = 0;
    std::uint32_t column = 0;

    static SourceLocation from(const std::source_location& where) {
        return {where.file_name(), where.line(), where.column()};
    }
    // "file:line:column", the file with the platform's separators.
    std::string display() const;
};

// Raised by raise_failure only; unwinds through every scope's cleanup until the runner (or
// the process entry) catches it. Deliberately not a std::exception, so ordinary
// `catch (const std::exception&)` blocks in code under test cannot swallow it.
class AssertionFailure {
  public:
    AssertionFailure(std::string message, SourceLocation location)
        : message_(std::move(message)), location_(location) {}

    const std::string& message() const { return message_; }
    const SourceLocation& location() const { return location_; }

  private:
    std::string message_;
    SourceLocation location_;
};

// Writes the failure report, then throws AssertionFailure. Raising while this thread is
// writing a report aborts the process instead.
[[noreturn]] void raise_failure(std::string message, SourceLocation location);

// Failures this thread raised that are still propagating.
unsigned failure_depth();
// Called by whoever catches an AssertionFailure (the runner, the process entry).
void failure_caught();

// Internal to the failure machinery.

// Counts a failure this thread raised (see failure_depth).
void count_failure_raised();

// Writes "panicked at {location}:\n{message}\n{reason}" to standard error and ends the
// process abnormally.
[[noreturn]] void abort_with(const AssertionFailure& failure, std::string_view reason);

}  // namespace failure
