#pragma once
// The --logfile file: created (replacing any old one) when a listing or run starts, then
// written line by line.

#include <memory>
#include <string>
#include <string_view>

#include "platform/errors/io_error.hpp"

namespace runner {

class LogFile {
  public:
    static platform::IoResult<std::unique_ptr<LogFile>> create(const std::string& path);
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    platform::IoResult<void> write(std::string_view bytes);

    struct Impl;

  private:
    explicit LogFile(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace runner
