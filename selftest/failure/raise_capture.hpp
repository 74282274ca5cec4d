#pragma once
// Runs code that may raise a failure, with its report captured instead of written to
// standard error.

#include <optional>
#include <string>

#include "failure/assertion.hpp"
#include "failure/capture.hpp"

namespace failure_test {

struct Raised {
    std::string message;
    failure::SourceLocation location;
    unsigned depth_while_propagating = 0;
    std::string report;
};

// Puts the previous capture slot back however the scope ends.
class CaptureScope {
  public:
    explicit CaptureScope(failure::CaptureHandle buffer)
        : previous_(failure::set_capture(std::move(buffer))) {}
    ~CaptureScope() { failure::set_capture(std::move(previous_)); }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

  private:
    failure::CaptureHandle previous_;
};

template <typename Body>
std::optional<Raised> raised_by(Body&& body) {
    auto buffer = std::make_shared<failure::CaptureBuffer>();
    CaptureScope scope(buffer);
    try {
        body();
    } catch (const failure::AssertionFailure& raised) {
        Raised result{raised.message(), raised.location(), failure::failure_depth(), {}};
        failure::failure_caught();
        result.report = buffer->contents();
        return result;
    }
    return std::nullopt;
}

}  // namespace failure_test
