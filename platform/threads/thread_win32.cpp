/*
 * Starts a callable on a Win32 thread with a chosen stack reservation and manages the thread's
 * handle. The callable travels to thread_start through a heap pointer, and the new thread frees
 * it. join and detach both close the handle and set it to null, so a second call to either, or the
 * join in the destructor, does nothing. The rest counts processors and names the calling thread,
 * which needs UTF-8 turned into UTF-16.
 */
#include <windows.h>
//
#include <process.h>

#include <string>

#include "platform/threads/thread.hpp"

namespace platform {

unsigned logical_processor_count() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return static_cast<unsigned>(info.dwNumberOfProcessors);
}

struct NativeThread::Impl {
    HANDLE handle = nullptr;
};

namespace {

unsigned __stdcall thread_start(void* raw_body) {
    // Taking ownership first means the callable and all it captured are destroyed on this thread
    // when the function ends.
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(raw_body));
    (*body)();
    return 0;
}

std::wstring widen(std::string_view text) {
    // MultiByteToWideChar treats a length of zero as an error, so empty text never reaches it.
    if (text.empty())
        return {};
    // With no output buffer the call only measures. The explicit size leaves out a terminator: the
    // two bytes of "é" give a length of 1.
    const int length =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                        length);
    return wide;
}

}  // namespace

IoResult<std::unique_ptr<NativeThread>> NativeThread::spawn(std::size_t stack_size,
                                                            std::function<void()> body) {
    auto owned_body = std::make_unique<std::function<void()>>(std::move(body));
    auto impl = std::make_unique<Impl>();
    // _beginthreadex sets up the C runtime for the thread, unlike a bare CreateThread.
    const std::uintptr_t handle =
        _beginthreadex(nullptr, static_cast<unsigned>(stack_size), thread_start, owned_body.get(),
                       STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (handle == 0) {
        const DWORD code = GetLastError();
        // The C runtime reports some refusals through errno only.
        return code != 0 ? IoError::from_os(static_cast<std::int32_t>(code))
                         : IoError::from_kind(ErrorKind::Other);
    }
    // Release only after a successful start; on the failure path above, owned_body still frees the
    // callable.
    owned_body.release();  // the thread owns it now
    impl->handle = reinterpret_cast<HANDLE>(handle);
    return std::unique_ptr<NativeThread>(new NativeThread(std::move(impl)));
}

NativeThread::NativeThread(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

NativeThread::~NativeThread() {
    // Blocks until the body has ended, unless join or detach came before.
    join();
}

void NativeThread::join() {
    if (impl_->handle == nullptr)
        return;
    WaitForSingleObject(impl_->handle, INFINITE);
    CloseHandle(impl_->handle);
    impl_->handle = nullptr;
}

void NativeThread::detach() {
    if (impl_->handle == nullptr)
        return;
    // Closing the handle does not stop the thread; it only gives up the means to wait for it.
    CloseHandle(impl_->handle);
    impl_->handle = nullptr;
}

void set_current_thread_os_name(std::string_view name) {
    // Looked up at run time: older systems (and some Wine versions) lack it.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    if (kernel == nullptr)
        return;
    auto set_description = reinterpret_cast<SetDescription>(
        reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")));
    if (set_description == nullptr)
        return;
    const std::wstring wide = widen(name);
    set_description(GetCurrentThread(), wide.c_str());
}

}  // namespace platform
