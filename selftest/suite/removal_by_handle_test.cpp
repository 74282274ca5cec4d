// What a tool may leave in its home that a removal must take down without harm: links to
// directories outside the home (a junction on Windows, a symbolic link), which are removed
// as links while everything they point to stays, and entries it made read-only.

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
// The security headers need the types of windows.h first.
#include <aclapi.h>
#include <sddl.h>
#include <winioctl.h>
#endif

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/files/filesystem.hpp"
#include "selftest/suite/utf8_path.hpp"
#include "tests/home_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using suite::TempHome;

#ifdef _WIN32
// A junction (mount point) at `link` to the directory `target`, as `mklink /J` makes one.
bool make_junction(const fs::path& link, const fs::path& target) {
    std::error_code error;
    if (!fs::create_directory(link, error))
        return false;
    const std::wstring substitute = L"\\??\\" + fs::absolute(target).wstring();
    const std::wstring print = fs::absolute(target).wstring();
    // The mount point layout of a reparse buffer: tag, data length, reserved, then the
    // offsets and lengths of both names, then the names, each ended by a NUL.
    const std::size_t names_bytes = (substitute.size() + 1 + print.size() + 1) * sizeof(wchar_t);
    std::vector<unsigned char> buffer(8 + 8 + names_bytes);
    auto put16 = [&](std::size_t at, std::size_t value) {
        const auto word = static_cast<std::uint16_t>(value);
        std::memcpy(buffer.data() + at, &word, sizeof word);
    };
    const auto tag = static_cast<std::uint32_t>(IO_REPARSE_TAG_MOUNT_POINT);
    std::memcpy(buffer.data(), &tag, sizeof tag);
    put16(4, 8 + names_bytes);
    put16(8, 0);
    put16(10, substitute.size() * sizeof(wchar_t));
    put16(12, (substitute.size() + 1) * sizeof(wchar_t));
    put16(14, print.size() * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16, substitute.c_str(), (substitute.size() + 1) * sizeof(wchar_t));
    std::memcpy(buffer.data() + 16 + (substitute.size() + 1) * sizeof(wchar_t), print.c_str(),
                (print.size() + 1) * sizeof(wchar_t));
    const HANDLE dir =
        ::CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (dir == INVALID_HANDLE_VALUE)
        return false;
    DWORD returned = 0;
    const bool made =
        ::DeviceIoControl(dir, FSCTL_SET_REPARSE_POINT, buffer.data(),
                          static_cast<DWORD>(buffer.size()), nullptr, 0, &returned, nullptr) != 0;
    ::CloseHandle(dir);
    if (!made)
        fs::remove(link, error);
    return made;
}
#endif

bool make_directory_symlink(const fs::path& link, const fs::path& target) {
    std::error_code error;
    fs::create_directory_symlink(target, link, error);
    return !error;
}

struct LinkKind {
    const char* what;
    std::function<bool(const fs::path& link, const fs::path& target)> make;
};

std::vector<LinkKind> link_kinds() {
    std::vector<LinkKind> kinds = {{"a symbolic link to a directory", make_directory_symlink}};
#ifdef _WIN32
    kinds.push_back({"a junction", make_junction});
#endif
    return kinds;
}

TEST(RemovalByHandle, ALinkToADirectoryOutsideIsRemovedAndWhatItPointsToStays) {
    auto outside = TempHome::create();
    ASSERT_TRUE(outside.ok());
    const fs::path kept = selftest::to_path(outside.value().path()) / "kept";
    fs::create_directories(kept / "inner");
    ASSERT_TRUE(platform::write_file(selftest::from_path(kept / "file"), "keep").ok());
    ASSERT_TRUE(platform::write_file(selftest::from_path(kept / "inner" / "file"), "keep").ok());
    std::vector<std::string> made;
    for (const LinkKind& kind : link_kinds()) {
        SCOPED_TRACE(kind.what);
        auto created = TempHome::create();
        ASSERT_TRUE(created.ok());
        const std::string home = created.value().path();
        const fs::path home_path = selftest::to_path(home);
        fs::create_directory(home_path / "sub");
        const bool at_top = kind.make(home_path / "link", kept);
        const bool below = kind.make(home_path / "sub" / "link", kept);
        if (!at_top || !below)
            continue;
        made.push_back(kind.what);
        EXPECT_TRUE(platform::remove_dir_all(home).ok());
        EXPECT_FALSE(platform::path_exists(home));
        EXPECT_EQ(platform::read_file(selftest::from_path(kept / "file")).value(), "keep");
        EXPECT_EQ(platform::read_file(selftest::from_path(kept / "inner" / "file")).value(),
                  "keep");
    }
    if (made.empty())
        GTEST_SKIP() << "no link to a directory can be made here";
    std::cerr << "links tried:";
    for (const std::string& what : made)
        std::cerr << " " << what << ";";
    std::cerr << "\n";
}

TEST(RemovalByHandle, ReadOnlyAndNoAccessEntriesAreRemoved) {
    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    const std::string home = created.value().path();
    const std::string dir = platform::join_path(home, "cache");
    const std::string nested = platform::join_path(dir, "nested");
    ASSERT_TRUE(platform::create_private_dir(dir).ok());
    ASSERT_TRUE(platform::create_private_dir(nested).ok());
    for (const std::string& file :
         {platform::join_path(home, "top"), platform::join_path(dir, "file"),
          platform::join_path(nested, "file")}) {
        ASSERT_TRUE(platform::write_file(file, "x").ok());
        ASSERT_TRUE(platform::lock_down(file, platform::LockedAccess::ReadOnly).ok());
    }
    ASSERT_TRUE(platform::lock_down(nested, platform::LockedAccess::ReadOnly).ok());
    ASSERT_TRUE(platform::lock_down(dir, platform::LockedAccess::ReadOnly).ok());
    const std::string locked = platform::join_path(home, "locked");
    ASSERT_TRUE(platform::create_private_dir(locked).ok());
    ASSERT_TRUE(platform::write_file(platform::join_path(locked, "file"), "x").ok());
    ASSERT_TRUE(platform::lock_down(locked, platform::LockedAccess::None).ok());
    EXPECT_TRUE(platform::remove_dir_all(home).ok());
    EXPECT_FALSE(platform::path_exists(home));
}

// What a removal could change about a file through another of its names: its permissions
// (on Windows its attributes, the read-only one among them) and, on Windows, its DACL.
std::string access_of(const fs::path& file) {
    std::error_code error;
    std::string access =
        std::to_string(static_cast<unsigned>(fs::status(file, error).permissions()));
#ifdef _WIN32
    access += " attributes " + std::to_string(::GetFileAttributesW(file.c_str()));
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, nullptr, nullptr, &descriptor) != ERROR_SUCCESS)
        return access + " no DACL read";
    LPWSTR text = nullptr;
    if (::ConvertSecurityDescriptorToStringSecurityDescriptorW(
            descriptor, SDDL_REVISION_1, DACL_SECURITY_INFORMATION, &text, nullptr)) {
        access += " " + selftest::from_path(fs::path(text));
        ::LocalFree(text);
    }
    ::LocalFree(descriptor);
#endif
    return access;
}

// A tool may link a file from outside into its home. Its access belongs to the file, not
// to the name: the removal deletes the name in the home and leaves the file as it was,
// read-only or refusing everyone. Where the system cannot delete a name of a read-only
// file without clearing the attribute (Windows without POSIX deletion), the link stays and
// is named.
TEST(RemovalByHandle, AHardLinkToAFileOutsideGoesAndTheFileKeepsItsAccess) {
    auto outside = TempHome::create();
    ASSERT_TRUE(outside.ok());
    auto created = TempHome::create();
    ASSERT_TRUE(created.ok());
    const fs::path outside_path = selftest::to_path(outside.value().path());
    const fs::path home = selftest::to_path(created.value().path());
    fs::create_directory(home / "sub");
    struct Linked {
        fs::path file;
        fs::path link;
        platform::LockedAccess access;
    };
    const std::vector<Linked> linked = {
        {outside_path / "read-only", home / "link-read-only", platform::LockedAccess::ReadOnly},
        {outside_path / "no-access", home / "sub" / "link-no-access", platform::LockedAccess::None},
    };
    std::vector<std::string> before;
    for (const Linked& each : linked) {
        ASSERT_TRUE(platform::write_file(selftest::from_path(each.file), "keep").ok());
        std::error_code error;
        fs::create_hard_link(each.file, each.link, error);
        if (error)
            GTEST_SKIP() << "no hard links here: " << error.message();
        ASSERT_TRUE(platform::lock_down(selftest::from_path(each.file), each.access).ok());
        before.push_back(access_of(each.file));
    }

    std::string failed_entry;
    const auto removed = platform::remove_dir_all(created.value().path(), &failed_entry);
    for (std::size_t i = 0; i < linked.size(); ++i) {
        SCOPED_TRACE(linked[i].file.string());
        EXPECT_EQ(access_of(linked[i].file), before[i]);
        EXPECT_TRUE(fs::exists(linked[i].file));
    }
    if (!removed.ok()) {
        EXPECT_EQ(failed_entry, "link-read-only");
        std::vector<fs::path> left;
        for (const auto& entry : fs::recursive_directory_iterator(home))
            left.push_back(entry.path());
        EXPECT_EQ(left, std::vector<fs::path>{linked[0].link});
    } else {
        EXPECT_FALSE(fs::exists(home));
    }
    // The outside files given their access back, so both homes can go.
    std::error_code ignored;
    fs::permissions(linked[0].file, fs::perms::owner_write, fs::perm_options::add, ignored);
    fs::permissions(linked[1].file, fs::perms::owner_all, fs::perm_options::add, ignored);
}

}  // namespace
