#pragma once
// The table of the runner's fixture program: tests that behave in every way the runner
// must handle. Names are grouped by prefix so that a filter picks a small set:
//   aborts::    a failure that cannot propagate and ends the process
//   bench::     benchmark entries
//   capture::   tests that print
//   docs/       documentation-kind tests (" - " names, compile labels)
//   ignored::   entries marked ignore
//   outcome::   pass, fail, returned failure text, failure after reporting
//   panics::    should_panic in all its forms
//   slow::      tests that sleep (time thresholds, long-running warning)
//   threads::   tests that start threads of their own

#include <cstddef>

#include "runner/test_descriptor.hpp"

namespace fixture {

extern const runner::TestDescriptor FIXTURE_TESTS[];
extern const std::size_t FIXTURE_TEST_COUNT;

}  // namespace fixture
