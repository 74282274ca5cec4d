/*
 * Gathers the tool's output in memory while a test runs and writes it out only when an exception
 * is unwinding the test. A new recorder becomes its thread's current one, and the static
 * record_tool_run reaches it through that pointer. The destructor reinstates the previous
 * recorder, so recorders on one thread must be dropped in reverse order of creation.
 */
#include "tests/failure_artefacts.hpp"

#include <fmt/format.h>

#include <exception>

#include "failure/debug_form.hpp"
#include "failure/thread_name.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "runner/protocol/warnings_file.hpp"
#include "tests/home_fixture.hpp"

namespace suite {
namespace {

// Does not own the recorder; null while the thread has none, so runs reported from another thread
// are not kept.
thread_local FailureArtefacts* current_recorder = nullptr;

void warn_unkept(const std::string& path, const platform::IoError& error) {
    runner::write_warning(fmt::format("warning: failed to keep {} for the test driver: {}\n",
                                      failure::debug_text(path), failure::display_io_error(error)));
}

// A failed write ends in a warning only, so the files after it are still tried.
void keep_file(const std::string& path, std::string_view bytes) {
    auto written = platform::write_file(path, bytes);
    if (!written.ok())
        warn_unkept(path, written.error());
}

// Makes the directory unless it exists: Bazel makes the outputs directory, but one named by
// hand may not be there yet.
bool made_or_present(const std::string& dir) {
    auto made = platform::create_private_dir(dir);
    if (!made.ok() && made.error().kind() != platform::ErrorKind::AlreadyExists) {
        warn_unkept(dir, made.error());
        return false;
    }
    return true;
}

}  // namespace

FailureArtefacts::FailureArtefacts(const std::string& home)
    : home_(home), outer_(current_recorder), exceptions_at_entry_(std::uncaught_exceptions()) {
    directory_ = platform::env_var("TEST_UNDECLARED_OUTPUTS_DIR");
    // An empty value counts as unset, which turns off both recording and writing.
    if (directory_ && directory_->empty())
        directory_.reset();
    current_recorder = this;
}

FailureArtefacts::~FailureArtefacts() {
    current_recorder = outer_;
    // Compares with the count at entry, so an exception already in flight then is not taken for
    // this test's failure: 1 at entry and 1 now keeps nothing, 2 now writes.
    if (!directory_ || std::uncaught_exceptions() <= exceptions_at_entry_)
        return;
    try {
        keep();
    } catch (...) {
        // Out of memory while the test fails: the failure itself is still reported.
    }
}

void FailureArtefacts::record_tool_run(std::string_view stdout_bytes,
                                       std::string_view stderr_bytes) {
    FailureArtefacts* recorder = current_recorder;
    if (recorder == nullptr || !recorder->directory_)
        return;
    // Copies the bytes, since they are written only in the destructor, when the caller's buffers
    // may be gone.
    recorder->runs_.push_back({std::string(stdout_bytes), std::string(stderr_bytes)});
}

void FailureArtefacts::keep() const {
    // The directory is named after the current thread, so this has to run on the test's own
    // thread.
    const std::string test_dir = platform::join_path(*directory_, failure::current_thread_name());
    if (!made_or_present(*directory_) || !made_or_present(test_dir))
        return;
    auto sentinel = platform::read_regular_file(platform::join_path(home_, SENTINEL_FILE_NAME),
                                                SENTINEL_MAX_BYTES);
    // A sentinel that cannot be read is skipped without a warning, and the runs are still written.
    if (sentinel.ok())
        keep_file(platform::join_path(test_dir, SENTINEL_FILE_NAME), sentinel.value());
    for (std::size_t i = 0; i < runs_.size(); ++i) {
        const std::string stem = platform::join_path(test_dir, fmt::format("tool-run-{}", i + 1));
        keep_file(stem + ".stdout", runs_[i].stdout_bytes);
        keep_file(stem + ".stderr", runs_[i].stderr_bytes);
    }
}

}  // namespace suite
