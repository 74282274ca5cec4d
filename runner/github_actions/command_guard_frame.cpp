/*
 * Builds the lines that stand around a block of captured output, taking a new token for each block
 * so that one block's token does not serve another.
 */
#include "runner/github_actions/command_guard_frame.hpp"

#include "runner/github_actions/workflow_commands.hpp"

namespace runner::github_actions {
namespace {

class CommandGuardFrame final : public OutputBlockFrame {
  public:
    FramedBlock frame(std::string_view name, bool failed) override {
        FramedBlock framed;
        // The group must open before commands are stopped and close after they resume, or the
        // runner would ignore its lines.
        if (failed)
            framed.before = group_command(name);
        if (const auto token = unguessable_token()) {
            framed.before += stop_commands(*token);
            framed.after = resume_commands(*token);
        } else {
            // Only the output is replaced here; a failed test still gets its group lines.
            framed.output_instead =
                "(not shown: without a secure random source the output cannot be kept from "
                "being read as workflow commands)";
        }
        if (failed)
            framed.after += END_GROUP_COMMAND;
        return framed;
    }
};

}  // namespace

std::shared_ptr<OutputBlockFrame> make_command_guard_frame() {
    return std::make_shared<CommandGuardFrame>();
}

}  // namespace runner::github_actions
