/*
 * Gathers a report in memory and touches the disk only on flush, so file errors surface there and
 * not in write.
 */
#include "runner/protocol/whole_file_sink.hpp"

#include "platform/files/filesystem.hpp"

namespace runner {
namespace {

class WholeFileSink final : public ByteSink {
  public:
    explicit WholeFileSink(std::string path) : path_(std::move(path)) {}

    IoResult<void> write(std::string_view bytes) override {
        text_.append(bytes);
        return {};
    }
    // The text is kept after writing, since the next flush must write it again from the start.
    IoResult<void> flush() override { return platform::write_file(path_, text_); }

  private:
    std::string path_;
    std::string text_;
};

}  // namespace

std::unique_ptr<ByteSink> make_whole_file_sink(std::string path) {
    return std::make_unique<WholeFileSink>(std::move(path));
}

}  // namespace runner
