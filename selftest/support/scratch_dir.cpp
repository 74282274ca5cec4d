/*
 * Creates a randomly named directory for a test and removes it with its contents on destruction.
 * path_ is set only once a directory has been created, so while empty it keeps the constructor
 * trying and later tells the destructor that there is nothing to remove.
 */
#include "selftest/support/scratch_dir.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstdint>

#include "platform/files/filesystem.hpp"
#include "platform/files/random.hpp"

namespace selftest {

namespace {

constexpr int MAX_ATTEMPTS = 16;

}  // namespace

ScratchDir::ScratchDir() {
    auto base = platform::temp_dir();
    if (!base.ok()) {
        ADD_FAILURE() << "no temporary directory";
        return;
    }
    // A name another test already holds is taken again under a fresh name.
    for (int attempt = 0; attempt < MAX_ATTEMPTS && path_.empty(); ++attempt) {
        // Without a random number the attempt number takes its place: selftest-0000000000000000
        // first, then a different name on each retry.
        const std::uint64_t random =
            platform::secure_random_u64().value_or(static_cast<std::uint64_t>(attempt));
        const std::string candidate =
            platform::join_path(base.value(), fmt::format("selftest-{:016x}", random));
        if (platform::create_private_dir(candidate).ok())
            path_ = candidate;
    }
    if (path_.empty())
        ADD_FAILURE() << "cannot create a temporary directory in " << base.value();
}

ScratchDir::~ScratchDir() {
    if (!path_.empty())
        (void)platform::remove_dir_all(path_);
}

std::string ScratchDir::file(std::string_view name) const {
    return platform::join_path(path_, name);
}

}  // namespace selftest
