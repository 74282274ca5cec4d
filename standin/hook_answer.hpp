#pragma once
// What a run writes on its standard output and error, shaped by the fault mode.

#include <string>
#include <string_view>

#include "standin/fault_mode.hpp"

namespace standin {

struct HookAnswer {
    std::string out;
    std::string err;
};

// One line: {"hookSpecificOutput":{"hookEventName":<event>,"additionalContext":<context>}}
std::string envelope_line(std::string_view context, std::string_view event_name = "PreToolUse");

// A run that offers the primer.
HookAnswer emitting_answer(const std::string& primer, FaultMode mode);
// A run that must stay silent.
HookAnswer silent_answer(const std::string& primer, FaultMode mode);

}  // namespace standin
