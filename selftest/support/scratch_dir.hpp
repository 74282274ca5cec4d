#pragma once
// A private directory under the system's temporary directory for one test, removed with
// everything in it when the test ends, failed or not.

#include <string>
#include <string_view>

namespace selftest {

class ScratchDir {
  public:
    // Records a GoogleTest failure when the directory cannot be created; path() is then
    // empty.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::string& path() const { return path_; }
    // The path of `name` directly inside the directory.
    std::string file(std::string_view name) const;

  private:
    std::string path_;
};

}  // namespace selftest
