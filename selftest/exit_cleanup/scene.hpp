#pragma once
// One run of a suite program with a stage of its own: a private temporary directory, which
// the run must leave empty however it ends, and a directory where the record tool notes
// every start (and the stand-in every helper it leaves running), so the test can see which
// tool processes the run started.

#include <optional>
#include <string>
#include <vector>

#include "platform/child/run_child.hpp"
#include "tests/home_fixture.hpp"

namespace exit_cleanup_test {

class Scene {
  public:
    Scene();
    // Ends any tool process still running, so a test that stopped early leaves none.
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    bool ready() const { return temp_.has_value() && records_.has_value(); }
    const std::string& temp_dir() const { return temp_->path(); }
    const std::string& records_dir() const { return records_->path(); }

    // Points the temporary directory and the records at this scene's and, given a mode, the
    // tool at the record tool in that mode; `extra` follows.
    std::vector<platform::EnvEdit> environment(const std::optional<std::string>& tool_mode,
                                               const std::vector<platform::EnvEdit>& extra) const;

    // Names of the entries left in the temporary directory, but for a file that a
    // sanitizer runtime of a killed tool can leave.
    std::vector<std::string> leftovers() const;

    // What each start of the record tool noted (its blocked and ignored signals), and each
    // helper of the stand-in, keyed by process id.
    std::vector<std::pair<unsigned long, std::string>> tool_starts() const;

    // The started tool processes that are still running, after giving each a generous
    // while to finish ending (ended processes may be reaped a little later). Those are
    // then ended, so a failed test leaves nothing running either.
    std::vector<unsigned long> tools_still_running() const;

  private:
    std::optional<suite::TempHome> temp_;
    std::optional<suite::TempHome> records_;
};

// Whether process `id` exists and has not ended (a zombie counts as ended).
bool process_running(unsigned long id);
void end_process(unsigned long id);

}  // namespace exit_cleanup_test
