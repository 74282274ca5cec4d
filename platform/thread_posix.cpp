/*
 * Starts POSIX threads with a chosen stack size and ties each to a NativeThread that waits for it
 * unless it was detached. The body travels to the new thread as a heap object whose ownership
 * passes over once pthread_create succeeds. From then on the two sides share only the thread
 * handle, which must be joined or detached exactly once.
 */
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <string>

#include "platform/thread.hpp"

namespace platform {

unsigned logical_processor_count() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when it cannot tell, which becomes 0.
    return count > 0 ? static_cast<unsigned>(count) : 0;
}

struct NativeThread::Impl {
    pthread_t handle{};
    bool joinable = true;
};

namespace {

void* thread_start(void* raw_body) {
    // Takes ownership at once, so the body and all it captured are destroyed on this thread when
    // it has run.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw_body));
    (*body)();
    return nullptr;
}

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
    // Must stay declared before error_: members are initialised in this order, and clearing attr_
    // after pthread_attr_init had filled it would undo the setup.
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

    auto owned_body = std::make_unique<std::function<void()>>(std::move(body));
    auto impl = std::make_unique<Impl>();
    // On failure no thread exists, so owned_body still owns the body and frees it on return.
    if (const int error =
            pthread_create(&impl->handle, attributes.get(), thread_start, owned_body.get());
        error != 0)
        return IoError::from_os(error);
    owned_body.release();  // the thread owns it now
    return std::unique_ptr<NativeThread>(new NativeThread(std::move(impl)));
}

NativeThread::NativeThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NativeThread::~NativeThread() {
    join();
}

void NativeThread::join() {
    if (!impl_->joinable)
        return;
    // Cleared so that the destructor, or a second call, does not join the same handle again, which
    // POSIX leaves undefined.
    impl_->joinable = false;
    pthread_join(impl_->handle, nullptr);
}

void NativeThread::detach() {
    if (!impl_->joinable)
        return;
    // The destructor's join then returns at once, and the system reclaims the thread when it ends.
    impl_->joinable = false;
    pthread_detach(impl_->handle);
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
