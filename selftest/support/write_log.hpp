#pragma once
// A byte sink that remembers each write as it came, so a check can see how a report's
// output was cut up. Header-only, for the fuzz targets too.

#include <string>
#include <string_view>
#include <vector>

#include "runner/terminal/report_output.hpp"

namespace selftest {

class WriteLog final : public runner::ByteSink {
  public:
    explicit WriteLog(std::vector<std::string>& writes) : writes_(writes) {}
    runner::IoResult<void> write(std::string_view bytes) override {
        writes_.emplace_back(bytes);
        return {};
    }
    runner::IoResult<void> flush() override { return {}; }

  private:
    std::vector<std::string>& writes_;
};

}  // namespace selftest
