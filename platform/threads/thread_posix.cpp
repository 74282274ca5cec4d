#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <string>
#include <utility>

#include "platform/threads/signal_stack_posix.hpp"
#include "platform/threads/thread.hpp"

namespace platform {

unsigned logical_processor_count() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

namespace {

// What a thread and its NativeThread share. The thread destroys the body once it has run;
// the block itself goes with the last of the two to let go, normally the joining thread, so
// a thread whose body frees nothing frees nothing at all (and never needs an allocator cache
// of its own, which glibc would set up and tear down for it).
struct SharedStart {
    std::function<void()> body;
    detail::SignalStack signal_stack;  // for the crash handlers, should the stack overflow
    std::atomic<int> owners{2};
};

void release(SharedStart* start) {
    if (start->owners.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete start;
}

void* thread_start(void* raw_start) {
    auto* start = static_cast<SharedStart*>(raw_start);
    {
        const detail::SignalStackInUse signal_stack(start->signal_stack);
        start->body();
        start->body = nullptr;
    }
    release(start);
    return nullptr;
}

}  // namespace

struct NativeThread::Impl {
    pthread_t handle{};
    bool joinable = true;
    SharedStart* start = nullptr;  // this side's share, until joined or detached
};

namespace {

// Closes the attribute object on every path out of spawn.
class ThreadAttributes {
  public:
    ThreadAttributes() : error_(pthread_attr_init(&attr_)) {}
    ~ThreadAttributes() {
        if (error_ == 0)
            pthread_attr_destroy(&attr_);
    }
    ThreadAttributes(const ThreadAttributes&) = delete;
    ThreadAttributes& operator=(const ThreadAttributes&) = delete;

    int init_error() const { return error_; }
    pthread_attr_t* get() { return &attr_; }

  private:
    pthread_attr_t attr_{};
    int error_;
};

}  // namespace

IoResult<std::unique_ptr<NativeThread>> NativeThread::spawn(std::size_t stack_size,
                                                            std::function<void()> body) {
    ThreadAttributes attributes;
    if (attributes.init_error() != 0)
        return IoError::from_os(attributes.init_error());
    // Sizes below the system's minimum (0 included) get the minimum instead of a refusal.
    const std::size_t size = std::max<std::size_t>(stack_size, PTHREAD_STACK_MIN);
    if (const int error = pthread_attr_setstacksize(attributes.get(), size); error != 0)
        return IoError::from_os(error);

    auto start = std::make_unique<SharedStart>();
    start->body = std::move(body);
    auto impl = std::make_unique<Impl>();
    if (const int error =
            pthread_create(&impl->handle, attributes.get(), thread_start, start.get());
        error != 0)
        return IoError::from_os(error);
    impl->start = start.release();  // shared with the thread now
    return std::unique_ptr<NativeThread>(new NativeThread(std::move(impl)));
}

NativeThread::NativeThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NativeThread::~NativeThread() {
    join();
}

void NativeThread::join() {
    if (!impl_->joinable)
        return;
    impl_->joinable = false;
    pthread_join(impl_->handle, nullptr);
    release(std::exchange(impl_->start, nullptr));
}

void NativeThread::detach() {
    if (!impl_->joinable)
        return;
    impl_->joinable = false;
    pthread_detach(impl_->handle);
    release(std::exchange(impl_->start, nullptr));
}

void set_current_thread_os_name(std::string_view name) {
#if defined(__linux__)
    // The kernel keeps 15 bytes and refuses longer names.
    const std::string truncated(name.substr(0, 15));
    pthread_setname_np(pthread_self(), truncated.c_str());
#else
    (void)name;
#endif
}

}  // namespace platform
