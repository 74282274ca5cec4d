#pragma once
// Where a child's output stream is collected: at most a fixed number of bytes are kept, and
// an allocation failure stops the collection instead of escaping as an exception.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

class BoundedSink {
  public:
    // Grows the buffer to hold at least the given number of bytes (std::string::reserve by
    // default; tests put in one that fails).
    using Reserve = std::function<void(std::string&, std::size_t)>;

    BoundedSink(std::string& bytes, std::size_t limit, Reserve reserve = {});

    // Keeps what fits under the limit and counts the rest as dropped. False once the stream
    // has gone past its limit or its bytes could not be stored: the caller then stops.
    bool append(const char* data, std::size_t size) noexcept;

    std::string& bytes() { return bytes_; }
    bool over_limit() const { return dropped_ > 0; }
    bool out_of_memory() const { return out_of_memory_; }
    std::uint64_t dropped() const { return dropped_; }

  private:
    std::string& bytes_;
    std::size_t limit_;
    Reserve reserve_;
    std::uint64_t dropped_ = 0;
    bool out_of_memory_ = false;
};

}  // namespace platform
