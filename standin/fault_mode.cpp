/*
 * Ties each mode to the name that selects it, in three tables kept apart so that one family can be
 * walked alone, as is_flood does with the floods. Parsing a name searches the three in turn. Every
 * enumerator has a row in exactly one table; a new one without a row compiles but cannot be
 * selected by name.
 */
#include "standin/fault_mode.hpp"

namespace standin {

const std::vector<FaultModeName>& fault_mode_names() {
    // Built on the first call and kept until the program ends, so callers may hold the reference.
    // The names are views of string literals and stay valid as long.
    static const std::vector<FaultModeName> names = {
        {FaultMode::None, "none"},
        {FaultMode::Exit1, "exit-1"},
        {FaultMode::NoEnvelope, "no-envelope"},
        {FaultMode::ZorbelMessagesWrapper, "zorbel-messages-wrapper"},
        {FaultMode::ZorbelMessageWrapper, "zorbel-message-wrapper"},
        {FaultMode::PriorityAttribute, "priority-attribute"},
        {FaultMode::Banner, "banner"},
        {FaultMode::HighestPriorityBanner, "highest-priority-banner"},
        {FaultMode::SentinelWithoutVersion, "sentinel-without-version"},
        {FaultMode::RewriteSentinel, "rewrite-sentinel"},
        {FaultMode::PrimerOnStderr, "primer-on-stderr"},
        {FaultMode::NeverRecords, "never-records"},
        {FaultMode::RecordsElsewhere, "records-elsewhere"},
        {FaultMode::IgnoresSentinel, "ignores-sentinel"},
        {FaultMode::EchoEmits, "echo-emits"},
        {FaultMode::EchoWritesSentinel, "echo-writes-sentinel"},
        {FaultMode::SubagentEmits, "subagent-emits"},
        {FaultMode::SubagentWritesSentinel, "subagent-writes-sentinel"},
        {FaultMode::MissingSend, "missing-send"},
        {FaultMode::UnquotedLabels, "unquoted-labels"},
        {FaultMode::OtherVersion, "other-version"},
        {FaultMode::NoPrimerTag, "no-primer-tag"},
        {FaultMode::EmptyContext, "empty-context"},
        {FaultMode::EnvelopeWithoutContext, "envelope-without-context"},
        {FaultMode::LowercaseEvent, "lowercase-event"},
        {FaultMode::RequiresPerch, "requires-perch"},
        {FaultMode::InvalidUtf8, "invalid-utf8"},
        {FaultMode::IgnoresStdin, "ignores-stdin"},
        {FaultMode::NoiseAndCrlf, "noise-and-crlf"},
        {FaultMode::HugeOutput, "huge-output"},
        {FaultMode::ControlCharacters, "control-characters"},
        {FaultMode::WorkflowCommands, "workflow-commands"},
    };
    return names;
}

// A row here only names the mode. What it does is chosen in act_hostile, where a mode without a
// case of its own does nothing.
const std::vector<FaultModeName>& hostile_mode_names() {
    static const std::vector<FaultModeName> names = {
        {FaultMode::Hang, "hang"},
        {FaultMode::EndlessOutput, "endless-output"},
        {FaultMode::GrandchildHoldsOutput, "grandchild-holds-output"},
        {FaultMode::HelperInGroup, "helper-in-group"},
        {FaultMode::HelperInOwnSession, "helper-in-own-session"},
        {FaultMode::LockedDownHome, "locked-down-home"},
    };
    return names;
}

// Membership here is what is_flood tests. A flood added without a case in shape_of would get that
// function's default, the 0x01 bytes.
const std::vector<FaultModeName>& flood_mode_names() {
    static const std::vector<FaultModeName> names = {
        {FaultMode::FloodObjectArray, "flood-object-array"},
        {FaultMode::FloodArrayArray, "flood-array-array"},
        {FaultMode::FloodEmptyObjectLines, "flood-empty-object-lines"},
        {FaultMode::FloodMemberLines, "flood-member-lines"},
        {FaultMode::FloodFfBytes, "flood-ff-bytes"},
        {FaultMode::Flood01Bytes, "flood-01-bytes"},
    };
    return names;
}

// The match is exact and case-sensitive: "hang" is found in the second table, "Hang" nowhere. The
// first match wins, so names must be unique across the tables.
std::optional<FaultMode> parse_fault_mode(std::string_view name) {
    // Pointers, because an initializer list of the vectors themselves would copy them.
    for (const auto* names : {&fault_mode_names(), &hostile_mode_names(), &flood_mode_names()})
        for (const FaultModeName& entry : *names)
            if (entry.name == name)
                return entry.mode;
    return std::nullopt;
}

}  // namespace standin
