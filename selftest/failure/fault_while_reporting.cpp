// The failure scenario "fault-while-reporting": a fault while a failure is reported (as one
// inside symbolisation would be), with a directory registered for removal at exit, as a
// test's temporary home is. The process must not end as a success.

#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include "capture/capture.hpp"
#include "failure/checks.hpp"
#include "failure/report_writer.hpp"
#include "failure/thread_name.hpp"
#include "platform/exit/exit_cleanup.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"

namespace scenario {
namespace {

[[gnu::noinline]] void fault() {
    volatile std::uintptr_t nowhere = 8;
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

}  // namespace

void fault_while_reporting() {
    const std::string directory = platform::env_var("SCENARIO_CLEANUP_DIR").value_or("");
    const platform::ExitCleanup removal(platform::CleanupStage::RemoveFiles,
                                        [directory] { (void)platform::remove_dir_all(directory); });
    (void)failure::set_report_writer(
        [](const failure::AssertionFailure&, const failure::ReportContext&) { fault(); });
    auto buffer = std::make_shared<capture::CaptureBuffer>();
    std::thread worker([&] {
        failure::set_current_thread_name("faulting_test");
        capture::set_capture(buffer);
        try {
            FAIL("reported through a faulting writer");
        } catch (const failure::AssertionFailure&) {
            failure::failure_caught();
        }
        capture::set_capture(nullptr);
    });
    worker.join();
}

}  // namespace scenario
