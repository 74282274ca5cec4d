#pragma once
// The first error of a task that goes on past each failed step, so that it does all it can
// and still reports what went wrong first.

#include <optional>

#include "platform/errors/io_error.hpp"

namespace platform {

class FirstError {
  public:
    // Keeps `error` unless an earlier one is kept already.
    void note(const IoError& error) {
        if (!first_)
            first_ = error;
    }
    IoResult<void> result() const {
        if (first_)
            return *first_;
        return {};
    }

  private:
    std::optional<IoError> first_;
};

}  // namespace platform
