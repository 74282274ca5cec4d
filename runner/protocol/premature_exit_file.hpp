#pragma once
// The file a test driver gives in TEST_PREMATURE_EXIT_FILE: it exists while the run goes
// on, and is removed once the reports are written, however the run ends short of being
// killed outright. A driver that finds it afterwards knows the program never got there.

#include <memory>
#include <string>

#include "platform/errors/io_error.hpp"
#include "platform/exit/exit_cleanup.hpp"

namespace runner {

class PrematureExitFile {
  public:
    // Creates the file (or keeps one that is there) and has the process's exit clean-up
    // remove it, for the ends that never come back here (a failed run, a request to end).
    static platform::IoResult<std::unique_ptr<PrematureExitFile>> create(const std::string& path);

    // Removes the file: the run's reports are complete.
    ~PrematureExitFile();
    PrematureExitFile(const PrematureExitFile&) = delete;
    PrematureExitFile& operator=(const PrematureExitFile&) = delete;

  private:
    explicit PrematureExitFile(std::string path);
    std::string path_;
    // Declared last, so it is dropped only after the destructor removed the file.
    platform::ExitCleanup removal_at_exit_;
};

}  // namespace runner
