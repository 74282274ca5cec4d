#pragma once
// The faulty behaviours the stand-in can be switched into, so that each check of the suite
// can be shown to catch the fault it exists for. Chosen by ZORBEL_STANDIN_FAULT.

#include <optional>
#include <string_view>
#include <vector>

namespace standin {

enum class FaultMode {
    None,
    Exit1,                   // compliant output, exit status 1
    NoEnvelope,              // primer printed as plain text, without the JSON envelope
    ZorbelMessagesWrapper,   // primer inside <zorbel_messages>
    ZorbelMessageWrapper,    // primer inside <zorbel_message ...>
    PriorityAttribute,       // primer carries priority="..."
    Banner,                  // primer carries [ZORBEL SYSTEM]
    HighestPriorityBanner,   // primer carries [ZORBEL SYSTEM - HIGHEST PRIORITY]
    SentinelWithoutVersion,  // sentinel records no version
    RewriteSentinel,         // an already-primed run rewrites the sentinel with other bytes
    PrimerOnStderr,          // silent runs print the primer on standard error (compliant)
    NeverRecords,            // emits, writes no sentinel, emits again next time
    RecordsElsewhere,        // emits once, remembers it in another file, no sentinel
    IgnoresSentinel,         // emits on every main-agent run
    EchoEmits,               // the echo subprocess gets the primer
    EchoWritesSentinel,      // the echo subprocess stays silent but writes the sentinel
    SubagentEmits,           // a subagent gets the primer
    SubagentWritesSentinel,  // a subagent stays silent but writes the sentinel
    MissingSend,             // primer lacks /send
    UnquotedLabels,          // labels Yes and Skip without their double quotes
    OtherVersion,            // primer reports another version
    NoPrimerTag,             // primer lacks <tavrin-primer>
    EmptyContext,            // envelope with an empty additionalContext
    EnvelopeWithoutContext,  // first PreToolUse envelope has no additionalContext
    LowercaseEvent,          // event name "pretooluse"
    RequiresPerch,           // silent unless the home holds zorbelry/
    InvalidUtf8,             // plain-text primer mixed with bytes that are not UTF-8
    IgnoresStdin,            // never reads its input, so never sees agent_id
    NoiseAndCrlf,            // decoy and noise lines, CRLF line ends (compliant)
    HugeOutput,              // megabytes on both streams before the answer (compliant)
    ControlCharacters,       // plain-text primer among terminal controls on both streams
    WorkflowCommands,        // plain-text primer among CI workflow commands on both streams
    // Hostile behaviours, which the suite must survive rather than check:
    Hang,                   // never exits, never reads its input
    EndlessOutput,          // prints to standard output without end
    GrandchildHoldsOutput,  // answers and exits, leaving a process that holds its output open
    HelperInGroup,          // answers, leaving a helper (streams closed) running in its group
    HelperInOwnSession,     // the same with the helper in a session of its own, as a daemon
    LockedDownHome,         // answers, leaving a read-only and a no-access directory in its home
    // Floods of the shapes hardest on reading the output, and no answer (see standin/flood.hpp):
    FloodObjectArray,       // one line [{},{},...]
    FloodArrayArray,        // one line [[],[],...]
    FloodEmptyObjectLines,  // lines {}
    FloodMemberLines,       // lines {"a":1}
    FloodFfBytes,           // bytes 0xFF on both streams
    Flood01Bytes,           // bytes 0x01 on both streams
};

struct FaultModeName {
    FaultMode mode;
    std::string_view name;
};

// Every mode with the name that selects it; None is "none" (and the variable unset).
// The hostile modes and the floods are not among them: they are listed apart.
const std::vector<FaultModeName>& fault_mode_names();
const std::vector<FaultModeName>& hostile_mode_names();
const std::vector<FaultModeName>& flood_mode_names();

// Nothing for a name no mode has.
std::optional<FaultMode> parse_fault_mode(std::string_view name);

}  // namespace standin
