// A stand-in for `zorbel hook-check`: honours the hook-check contract, and can be switched
// into faulty behaviours through ZORBEL_STANDIN_FAULT.

#include <string>
#include <string_view>

#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"
#include "standin/contract.hpp"
#include "standin/fault_mode.hpp"
#include "standin/hook_check.hpp"
#include "standin/hook_input.hpp"
#include "standin/hostile.hpp"

namespace {

// Exit statuses: 2 for a wrong call or an unknown mode, 3 once the call itself was understood but
// could not be carried out.
constexpr int USAGE_STATUS = 2;
constexpr int CONTRACT_STATUS = 3;

// Hands the status back so that main can report and return in one statement; a failed write is
// ignored, as the status still tells the caller.
int refuse(int status, const std::string& message) {
    (void)platform::write_stderr("zorbel: " + message + "\n");
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // Must come before the usage check, which would refuse this argument.
    if (argc == 2 && std::string_view(argv[1]) == standin::HELPER_ARGUMENT)
        return standin::run_background_helper();
    if (argc != 2 || std::string_view(argv[1]) != "hook-check")
        return refuse(USAGE_STATUS, "usage: zorbel hook-check");

    // An unset variable means "none", while a set but unknown name is refused below.
    const std::string mode_name = platform::env_var("ZORBEL_STANDIN_FAULT").value_or("none");
    const auto mode = standin::parse_fault_mode(mode_name);
    if (!mode)
        return refuse(USAGE_STATUS, "unknown ZORBEL_STANDIN_FAULT mode `" + mode_name + "`");

    // Checked before acting out the mode, because some hostile modes never return and would hide
    // the violation.
    if (auto violation = standin::environment_violation())
        return refuse(CONTRACT_STATUS, "hook-check contract broken: " + *violation);

    if (!standin::act_hostile(*mode))
        return refuse(CONTRACT_STATUS, "cannot act out the hostile mode `" + mode_name + "`");

    standin::HookInput input;
    // In this mode standard input stays unread and the answer is made from a default HookInput.
    if (*mode != standin::FaultMode::IgnoresStdin) {
        auto bytes = platform::read_stdin_to_end();
        if (!bytes.ok())
            return refuse(CONTRACT_STATUS, "cannot read the hook input");
        if (auto violation = standin::input_violation(bytes.value()))
            return refuse(CONTRACT_STATUS, "hook-check contract broken: " + *violation);
        // The dereference relies on input_violation having refused whatever parse_hook_input
        // cannot read.
        input = *standin::parse_hook_input(bytes.value());
    }
    return standin::answer_hook_check(*platform::env_var("TAVRIN_HOME"), input, *mode);
}
