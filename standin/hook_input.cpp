/*
 * Parses the input without throwing and keeps the session id and whether a subagent sent it.
 */
#include "standin/hook_input.hpp"

#include <nlohmann/json.hpp>

namespace standin {

std::optional<HookInput> parse_hook_input(std::string_view bytes) {
    const auto document = nlohmann::json::parse(bytes, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::nullopt;
    const auto session = document.find("session_id");
    if (session == document.end() || !session->is_string())
        return std::nullopt;
    // Only the key's presence counts: "agent_id": null also marks a subagent.
    return HookInput{session->get<std::string>(), document.contains("agent_id")};
}

}  // namespace standin
