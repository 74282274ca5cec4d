#pragma once
// Runs code that may raise an assertion failure, with its report captured instead of
// written to standard error, and hands back what was raised.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "capture/capture.hpp"
#include "failure/assertion.hpp"

namespace selftest {

struct Raised {
    std::string message;
    failure::SourceLocation location;
    unsigned depth_while_propagating = 0;
    std::string report;
};

// Puts the previous capture slot back however the scope ends.
class CaptureScope {
  public:
    explicit CaptureScope(capture::CaptureHandle buffer)
        : previous_(capture::set_capture(std::move(buffer))) {}
    ~CaptureScope() { capture::set_capture(std::move(previous_)); }
    CaptureScope(const CaptureScope&) = delete;
    CaptureScope& operator=(const CaptureScope&) = delete;

  private:
    capture::CaptureHandle previous_;
};

// Nothing when the body returned normally.
template <typename Body>
std::optional<Raised> raised_by(Body&& body) {
    auto buffer = std::make_shared<capture::CaptureBuffer>();
    CaptureScope scope(buffer);
    try {
        std::forward<Body>(body)();
    } catch (const failure::AssertionFailure& raised) {
        Raised result{raised.message(), raised.location(), failure::failure_depth(), {}};
        failure::failure_caught();
        result.report = buffer->contents();
        return result;
    }
    return std::nullopt;
}

// The message alone, for tests that look at nothing else.
template <typename Body>
std::optional<std::string> failure_text_of(Body&& body) {
    auto raised = raised_by(std::forward<Body>(body));
    if (!raised)
        return std::nullopt;
    return std::move(raised->message);
}

}  // namespace selftest
