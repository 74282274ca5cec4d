/*
 * Decides for one run whether the primer is offered, remembers the offer in the home and writes
 * both streams. Echo and subagent runs are settled first, without reading the sentinel. After
 * them, a home already primed for the current version gets a silent answer, and what remains may
 * emit. The emitting path records before it prints, so a failed record ends with status 1 and no
 * primer.
 */
#include "standin/hook_check.hpp"

#include <nlohmann/json.hpp>

#include "platform/files/filesystem.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "standin/hook_answer.hpp"
#include "standin/primer_text.hpp"

namespace standin {
namespace {

constexpr const char* SENTINEL_FILE = "last-seen-version.json";
// Where the records-elsewhere fault remembers the offer instead of the sentinel.
constexpr const char* SIDE_RECORD_FILE = ".zorbel-primed";

// Parsing is told not to throw. Damaged JSON, a missing version and a version that is not a string
// all give nothing, which already_primed treats as not yet offered.
std::optional<std::string> recorded_version(const std::string& sentinel_text) {
    const auto document = nlohmann::json::parse(sentinel_text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto version = document.find("version");
    if (version == document.end() || !version->is_string())
        return std::nullopt;
    return version->get<std::string>();
}

// Reads and writes the memory of the offer under one mode, so the two sides of a fault agree. A
// fault that changes what record writes may need its own case in already_primed: the null version
// would otherwise never match, and the offer would repeat on every run.
class Home {
  public:
    Home(const std::string& path, FaultMode mode) : path_(path), mode_(mode) {}

    bool already_primed(const std::string& version) const {
        if (mode_ == FaultMode::IgnoresSentinel)
            return false;
        if (mode_ == FaultMode::RecordsElsewhere &&
            platform::path_exists(platform::join_path(path_, SIDE_RECORD_FILE)))
            return true;
        auto sentinel = platform::read_file(sentinel_path());
        if (!sentinel.ok())
            return false;
        // That fault records no version, so any sentinel has to count as "seen".
        if (mode_ == FaultMode::SentinelWithoutVersion)
            return true;
        // Equality, not order: a sentinel holding 0.3.0 does not silence a run of 0.3.1, nor the
        // reverse.
        return recorded_version(sentinel.value()) == version;
    }

    platform::IoResult<void> record(const std::string& version) const {
        switch (mode_) {
            case FaultMode::NeverRecords:
                return {};
            case FaultMode::RecordsElsewhere:
                // Only the existence of this file is tested later, so a new version does not bring
                // the offer back.
                return platform::write_file(platform::join_path(path_, SIDE_RECORD_FILE), "1");
            case FaultMode::SentinelWithoutVersion:
                return platform::write_file(sentinel_path(), R"({"version":null})");
            default:
                return platform::write_file(sentinel_path(),
                                            nlohmann::json{{"version", version}}.dump());
        }
    }

    // Same meaning, other bytes.
    platform::IoResult<void> rewrite_sentinel(const std::string& version) const {
        // The normal sentinel is {"version":"0.3.1"}; this one adds a space and a line feed.
        // recorded_version reads the same value from both, so only a comparison of bytes shows the
        // change.
        return platform::write_file(sentinel_path(), "{\"version\": \"" + version + "\"}\n");
    }

    bool has_perch() const { return platform::path_exists(platform::join_path(path_, "zorbelry")); }

  private:
    std::string sentinel_path() const { return platform::join_path(path_, SENTINEL_FILE); }

    std::string path_;
    FaultMode mode_;
};

int finish(const HookAnswer& answer, FaultMode mode) {
    // Standard error first and in full: a host that drained standard output before
    // standard error would stall here on the larger outputs.
    (void)platform::write_stderr(answer.err);
    (void)platform::write_stdout(answer.out);
    // Applies to silent answers as well, since every answer passes through here.
    if (mode == FaultMode::Exit1) {
        (void)platform::write_stderr("zorbel: hook-check failed after answering\n");
        return 1;
    }
    return 0;
}

}  // namespace

int answer_hook_check(const std::string& home_path, const HookInput& input, FaultMode mode) {
    // The same value goes into the primer and the sentinel, so overriding it makes a home primed
    // for another version count as new.
    const std::string version =
        platform::env_var("TAVRIN_OVERRIDE_PKG_VERSION").value_or(STANDIN_VERSION);
    const std::string primer = primer_text(version, mode);
    const Home home(home_path, mode);

    const bool echo = platform::env_var("ZORBEL_ECHO_COMMUNE") == "1";
    const bool subagent = input.from_subagent;
    if (echo || subagent) {
        // Echo takes precedence: a subagent run with the echo variable set follows the echo faults
        // only.
        const bool emits = echo ? mode == FaultMode::EchoEmits : mode == FaultMode::SubagentEmits;
        const bool writes = echo ? mode == FaultMode::EchoWritesSentinel
                                 : mode == FaultMode::SubagentWritesSentinel;
        if (writes)
            (void)home.record(version);
        return finish(emits ? emitting_answer(primer, mode) : silent_answer(primer, mode), mode);
    }

    if (home.already_primed(version)) {
        if (mode == FaultMode::RewriteSentinel)
            (void)home.rewrite_sentinel(version);
        return finish(silent_answer(primer, mode), mode);
    }
    // Leaves without recording, so a later run can still make the offer once the directory exists.
    if (mode == FaultMode::RequiresPerch && !home.has_perch())
        return finish(silent_answer(primer, mode), mode);

    const HookAnswer answer = emitting_answer(primer, mode);
    auto recorded = home.record(version);
    if (!recorded.ok()) {
        (void)platform::write_stderr("zorbel: cannot record the primer offer in " + home_path +
                                     "\n");
        return 1;
    }
    return finish(answer, mode);
}

}  // namespace standin
