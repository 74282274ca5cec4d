// Windows builds only. Starts a program with its standard output a pipe, reads a given
// number of lines from it and then closes the pipe's read end while the program still
// writes: the reader of a pipeline that went away early.
//
//   early_closing_reader LINES PROGRAM [ARGS...]
//
// LINES 0 closes the read end before the program starts. What was read goes to this
// program's standard output; the program's standard error passes through, followed by
// "fixture status: N" once it has ended.

#include <windows.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace {

class Handle {
  public:
    Handle() = default;
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() { close(); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;

    HANDLE get() const { return handle_; }
    HANDLE* out() { return &handle_; }
    void close() {
        if (handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_ = nullptr;
};

void write_to(DWORD which, std::string_view bytes) {
    DWORD written = 0;
    ::WriteFile(::GetStdHandle(which), bytes.data(), static_cast<DWORD>(bytes.size()), &written,
                nullptr);
}

[[noreturn]] void fail(const std::string& what) {
    write_to(STD_ERROR_HANDLE,
             "early_closing_reader: " + what + " (" + std::to_string(::GetLastError()) + ")\n");
    std::exit(2);
}

// Quoting that the C runtime's argument parser undoes.
void append_argument(std::wstring& line, std::wstring_view argument) {
    line += L" \"";
    std::size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// Reads until `lines` line feeds have arrived or the writer is gone, and passes the bytes on.
void read_lines(HANDLE pipe, unsigned lines) {
    while (lines > 0) {
        char byte = 0;
        DWORD got = 0;
        if (!::ReadFile(pipe, &byte, 1, &got, nullptr) || got == 0)
            return;
        write_to(STD_OUTPUT_HANDLE, std::string_view(&byte, 1));
        if (byte == '\n')
            --lines;
    }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 3)
        fail("usage: early_closing_reader LINES PROGRAM [ARGS...]");
    const unsigned lines = static_cast<unsigned>(std::wcstoul(argv[1], nullptr, 10));
    std::wstring command_line = L"\"" + std::wstring(argv[2]) + L"\"";
    for (int i = 3; i < argc; ++i)
        append_argument(command_line, argv[i]);

    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    Handle read_end;
    Handle write_end;
    if (!::CreatePipe(read_end.out(), write_end.out(), &inheritable, 0))
        fail("cannot create the pipe");
    if (!::SetHandleInformation(read_end.get(), HANDLE_FLAG_INHERIT, 0))
        fail("cannot keep the read end to this process");
    Handle input(::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               &inheritable, OPEN_EXISTING, 0, nullptr));
    Handle errors;
    if (!::DuplicateHandle(::GetCurrentProcess(), ::GetStdHandle(STD_ERROR_HANDLE),
                           ::GetCurrentProcess(), errors.out(), 0, TRUE, DUPLICATE_SAME_ACCESS))
        fail("cannot pass standard error on");
    if (lines == 0)
        read_end.close();

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = input.get();
    startup.hStdOutput = write_end.get();
    startup.hStdError = errors.get();
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(argv[2], command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                          &startup, &info))
        fail("cannot start the program");
    Handle process(info.hProcess);
    Handle thread(info.hThread);
    // Only the child may hold the write end, so that reading sees the child's end.
    write_end.close();

    if (read_end.get() != nullptr) {
        read_lines(read_end.get(), lines);
        read_end.close();
    }
    ::WaitForSingleObject(process.get(), INFINITE);
    DWORD status = 0;
    if (!::GetExitCodeProcess(process.get(), &status))
        fail("cannot read the exit status");
    write_to(STD_ERROR_HANDLE, "fixture status: " + std::to_string(status) + "\n");
    return 0;
}
