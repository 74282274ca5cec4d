// A home with a file that another process holds open, as a scanner, an indexer or a
// process the tool left behind does (Windows builds only). Windows removes a name only once
// its last handle closes, and refuses to delete a file opened without delete sharing; the
// removal waits a bounded while for such a holder to pass, and names what it had to leave.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/owned_handle_win32.hpp"
#include "selftest/suite/utf8_path.hpp"
#include "selftest/support/programs.hpp"
#include "tests/home_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using platform::OwnedHandle;
using suite::TempHome;

enum class Sharing { Delete, NoDelete };

// A file_holder process holding `path` open. Ended, and waited for, when the object goes,
// so a failed test leaves no holder running.
class Holder {
  public:
    Holder(const fs::path& path, Sharing sharing, DWORD milliseconds) {
        start(path, sharing, milliseconds);
    }
    ~Holder() {
        if (process_.get() == nullptr)
            return;
        ::TerminateProcess(process_.get(), 1);
        (void)::WaitForSingleObject(process_.get(), 60000);
    }
    Holder(const Holder&) = delete;
    Holder& operator=(const Holder&) = delete;

    bool still_holding() const {
        return process_.get() != nullptr &&
               ::WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT;
    }

  private:
    // Returns once the holder has the file open; a failure fails the test.
    void start(const fs::path& path, Sharing sharing, DWORD milliseconds) {
        static std::atomic<int> count{0};
        const std::wstring event_name = L"Local\\primer_file_holder_" +
                                        std::to_wstring(::GetCurrentProcessId()) + L"_" +
                                        std::to_wstring(count++);
        OwnedHandle ready(::CreateEventW(nullptr, TRUE, FALSE, event_name.c_str()));
        ASSERT_NE(ready.get(), nullptr);
        const std::wstring program = selftest::to_path(selftest::built_program("file_holder"));
        std::wstring line = L"\"" + program + L"\" \"" + path.wstring() + L"\" " +
                            (sharing == Sharing::Delete ? L"share-delete" : L"no-share-delete") +
                            L" " + std::to_wstring(milliseconds) + L" " + event_name;
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info{};
        ASSERT_TRUE(::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                     nullptr, nullptr, &startup, &info))
            << ::GetLastError();
        process_ = OwnedHandle(info.hProcess);
        ::CloseHandle(info.hThread);
        HANDLE either[] = {ready.get(), process_.get()};
        ASSERT_EQ(::WaitForMultipleObjects(2, either, FALSE, 60000), WAIT_OBJECT_0)
            << "the holder did not open " << path;
    }

    OwnedHandle process_;
};

// A home with a few files and directories around `cache\held`.
fs::path fill_home(const std::string& home) {
    const fs::path root = selftest::to_path(home);
    fs::create_directories(root / "cache" / "inner");
    for (const fs::path& file : {root / "top", root / "cache" / "held", root / "cache" / "other",
                                 root / "cache" / "inner" / "deep"})
        EXPECT_TRUE(platform::write_file(selftest::from_path(file), "x").ok()) << file;
    return root / "cache" / "held";
}

struct PassingHolder {
    const char* what;
    Sharing sharing;
};

// A holder that closes the file about 300 ms after the removal started. Shared for
// deletion, the name goes at once where the system deletes with POSIX semantics; elsewhere
// the file stays "delete pending" until it closes, and its directory is not empty until
// then. Not shared, the file cannot be deleted until it closes.
TEST(HeldHome, AHolderThatPassesWithinTheBoundLeavesNothing) {
    for (const PassingHolder& holder :
         {PassingHolder{"shared for deletion", Sharing::Delete},
          PassingHolder{"not shared for deletion", Sharing::NoDelete}}) {
        SCOPED_TRACE(holder.what);
        auto created = TempHome::create();
        ASSERT_TRUE(created.ok());
        const std::string home = created.value().path();
        const fs::path held = fill_home(home);
        Holder holding(held, holder.sharing, 300);
        const auto removed = platform::remove_dir_all(home);
        EXPECT_TRUE(removed.ok()) << failure::display_io_error(removed.error());
        EXPECT_FALSE(platform::path_exists(home));
    }
}

// A holder that outlasts the bound: the removal gives up while the file is still held, and
// the warning names the home and the file left in it. Everything else in the home is gone;
// nothing outside it is touched.
TEST(HeldHome, AHolderThatOutlastsTheBoundIsNamedInTheWarning) {
    auto outside = TempHome::create();
    ASSERT_TRUE(outside.ok());
    const std::string outside_file = platform::join_path(outside.value().path(), "kept");
    ASSERT_TRUE(platform::write_file(outside_file, "keep").ok());
    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    std::optional<TempHome> home(std::move(created).value());
    const std::string home_path = home->path();
    const fs::path held = fill_home(home_path);

    Holder holding(held, Sharing::NoDelete, 600000);
    testing::internal::CaptureStderr();
    suite::remove_temp_home(home_path);
    const std::string reported = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(holding.still_holding()) << "the removal waited for the holder to end";
    const std::string expected =
        "warning: failed to remove temporary home " + failure::debug_text(home_path) +
        ": could not remove " + failure::debug_text("cache\\held") + ": " +
        failure::display_io_error(platform::IoError::from_os(ERROR_SHARING_VIOLATION)) + "\n";
    EXPECT_EQ(reported, expected);
    std::vector<fs::path> left;
    for (const auto& entry : fs::recursive_directory_iterator(selftest::to_path(home_path)))
        left.push_back(entry.path());
    EXPECT_EQ(left, (std::vector<fs::path>{held.parent_path(), held}));
    EXPECT_EQ(platform::read_file(outside_file).value(), "keep");
}

}  // namespace
