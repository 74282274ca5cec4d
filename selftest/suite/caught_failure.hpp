#pragma once
// Runs code that is expected to raise an assertion failure, keeping its report out of the
// test's output, and hands back the failure text.

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "failure/assertion.hpp"
#include "failure/capture.hpp"

namespace selftest {

class CaptureForScope {
  public:
    CaptureForScope()
        : previous_(failure::set_capture(std::make_shared<failure::CaptureBuffer>())) {}
    ~CaptureForScope() { failure::set_capture(std::move(previous_)); }
    CaptureForScope(const CaptureForScope&) = delete;
    CaptureForScope& operator=(const CaptureForScope&) = delete;

  private:
    failure::CaptureHandle previous_;
};

// Nothing when the body returned normally.
template <typename Body>
std::optional<std::string> failure_text_of(Body&& body) {
    CaptureForScope capture;
    try {
        std::forward<Body>(body)();
    } catch (const failure::AssertionFailure& raised) {
        failure::failure_caught();
        return raised.message();
    }
    return std::nullopt;
}

}  // namespace selftest
