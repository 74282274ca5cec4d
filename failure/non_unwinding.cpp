/*
 * Gives the process a last message when an exception or fault ends it. The terminate handler
 * rethrows the current exception to learn its type: an AssertionFailure becomes a second failure
 * sent through the report writer, and other exceptions get a line on standard error. Both paths
 * then abort. Unhandled faults take a separate route, where this code only prints and the platform
 * ends the process.
 */
#include "failure/non_unwinding.hpp"

#include <fmt/format.h>

#include <exception>
#include <typeinfo>

#include "failure/report_writer.hpp"
#include "failure/thread_name.hpp"
#include "platform/backtrace/backtrace_names.hpp"
#include "platform/exit/abort.hpp"
#include "platform/exit/unhandled_fault.hpp"
#include "platform/stdio/stdio.hpp"
#include "platform/threads/thread_info.hpp"

namespace failure {
namespace {

constexpr const char* CANNOT_UNWIND_TEXT = "panic in a function that cannot unwind";

[[noreturn]] void report_non_unwinding(const AssertionFailure& original) {
    // The new failure keeps the original position but not its message.
    const AssertionFailure failure(CANNOT_UNWIND_TEXT, original.location());
    // A failure from inside the writer must not enter the writer again, so this path bypasses it.
    if (is_writing_report())
        abort_with(failure, "thread panicked while processing panic. aborting.\n");
    // Counted before dispatch because the standard writer reads failure_depth() to choose the
    // backtrace mode.
    count_failure_raised();
    dispatch_report(failure, ReportContext{.can_unwind = false});
    (void)platform::write_stderr("thread caused non-unwinding panic. aborting.\n");
    platform::abort_process();
}

// Any other exception that ends the process: say what it was, then end abnormally.
[[noreturn]] void report_uncaught(std::string_view what) {
    (void)platform::write_stderr(fmt::format("\nthread '{}' ({}) terminated: {}\naborting.\n",
                                             current_thread_name(), platform::current_thread_id(),
                                             what));
    platform::abort_process();
}

// A fault nothing handled (an access violation, say): the platform ends the process after
// this line, with the fault's status.
void announce_fault(std::string_view what) {
    (void)platform::write_stderr(fmt::format("\nthread '{}' ({}) terminated: {}\naborting.\n",
                                             current_thread_name(), platform::current_thread_id(),
                                             what));
}

[[noreturn]] void on_terminate() {
    const std::exception_ptr current = std::current_exception();
    // This happens, for example, when a joinable std::thread is destroyed.
    if (!current)
        report_uncaught("terminate called without an active exception");
    try {
        // Rethrowing is how the handler recovers the type. AssertionFailure is tried first so that
        // no wider clause can take it.
        std::rethrow_exception(current);
    } catch (const AssertionFailure& failure) {
        report_non_unwinding(failure);
    } catch (const std::exception& error) {
        // typeid on the reference gives the dynamic type, so a std::out_of_range is named as
        // itself.
        report_uncaught(fmt::format("uncaught exception of type {}: {}",
                                    platform::readable_type_name(typeid(error).name()),
                                    error.what()));
    } catch (...) {
        report_uncaught("uncaught exception of unknown type");
    }
}

}  // namespace

void install_non_unwinding_handler() {
    std::set_terminate(on_terminate);
    platform::end_process_on_unhandled_fault(announce_fault);
}

}  // namespace failure
