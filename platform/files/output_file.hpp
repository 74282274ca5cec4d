#pragma once
// A file written from the start: created, or emptied when it exists; closed on destruction.

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace platform {

class OutputFile {
  public:
    // The handle is not inherited by child processes.
    static IoResult<std::unique_ptr<OutputFile>> create(const std::string& path);
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Writes every byte or returns the first error.
    IoResult<void> write(std::string_view bytes);

    struct Impl;

  private:
    explicit OutputFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace platform
