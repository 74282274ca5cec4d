#pragma once
// The ordinary user the locked-home tests work as (POSIX builds only): this process's own
// user, or "nobody" when it runs as root, for whom file modes do not hold.

#include <pwd.h>
#include <unistd.h>

#include <optional>

namespace selftest {

struct OrdinaryUser {
    uid_t uid;
    gid_t gid;
};

inline std::optional<OrdinaryUser> ordinary_user() {
    if (::geteuid() != 0)
        return OrdinaryUser{::geteuid(), ::getegid()};
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr || nobody->pw_uid == 0)
        return std::nullopt;
    return OrdinaryUser{nobody->pw_uid, nobody->pw_gid};
}

}  // namespace selftest
