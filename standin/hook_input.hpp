#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace standin {

// What the host tells the hook on its standard input.
struct HookInput {
    std::string session_id;
    bool from_subagent = false;  // the input names an "agent_id"
};

// Nothing when the input is not one JSON object with a string "session_id".
std::optional<HookInput> parse_hook_input(std::string_view bytes);

}  // namespace standin
