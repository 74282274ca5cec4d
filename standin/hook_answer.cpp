#include "standin/hook_answer.hpp"

#include <nlohmann/json.hpp>

namespace standin {
namespace {

// Lines a host must skip: not JSON, JSON with more after it, other events, the right event
// in the wrong letter case, blank lines.
std::string decoy_lines() {
    return "zorbel: checking for updates\r\n"
           "{\"hookSpecificOutput\":{\"hookEventName\":\"pretooluse\","
           "\"additionalContext\":\"decoy: wrong letter case\"}}\r\n"
           "{\"hookSpecificOutput\":{\"hookEventName\":\"PostToolUse\","
           "\"additionalContext\":\"decoy: other event\"}}\r\n"
           "{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\","
           "\"additionalContext\":\"decoy: trailing text\"}} trailing\r\n"
           "\r\n"
           " \t \r\n";
}

// The envelope padded with Unicode white space (U+3000, U+2003) that JSON itself does not
// allow, with the event name and the context each given twice: the last one counts.
std::string noisy_envelope(const std::string& primer) {
    return "\xE3\x80\x80 {\"hookSpecificOutput\":{\"hookEventName\":\"Stop\","
           "\"additionalContext\":\"decoy: overridden\",\"hookEventName\":\"PreToolUse\","
           "\"additionalContext\":" +
           nlohmann::json(primer).dump() + "}} \t\xE2\x80\x83\r\n";
}

std::string flood(char fill) {
    constexpr std::size_t line_length = 1024;
    constexpr std::size_t lines = 3 * 1024;
    std::string line(line_length - 1, fill);
    line += '\n';
    std::string text;
    text.reserve(line_length * lines);
    for (std::size_t i = 0; i < lines; ++i)
        text += line;
    return text;
}

}  // namespace

std::string envelope_line(std::string_view context, std::string_view event_name) {
    nlohmann::ordered_json envelope;
    envelope["hookSpecificOutput"]["hookEventName"] = event_name;
    envelope["hookSpecificOutput"]["additionalContext"] = context;
    return envelope.dump() + "\n";
}

HookAnswer emitting_answer(const std::string& primer, FaultMode mode) {
    switch (mode) {
        case FaultMode::NoEnvelope:
            return {primer + "\n", {}};
        case FaultMode::InvalidUtf8:
            return {"zorbel \xF0\x9F\x92 primer follows \xC0\xAF\n" + primer + "\n\xFF\n",
                    "zorbel: log \xFE\n"};
        case FaultMode::EnvelopeWithoutContext:
            return {"{\"hookSpecificOutput\":{\"hookEventName\":\"PreToolUse\"}}\n" +
                        envelope_line(primer),
                    {}};
        case FaultMode::LowercaseEvent:
            return {envelope_line(primer, "pretooluse"), {}};
        case FaultMode::NoiseAndCrlf:
            return {decoy_lines() + noisy_envelope(primer) + "done\r\n", {}};
        case FaultMode::HugeOutput:
            return {flood('o') + envelope_line(primer), flood('e')};
        case FaultMode::ControlCharacters:
            // A window title (OSC), a screen clear and concealed text (CSI), a bell, a
            // C1 CSI, a line overwritten by a lone carriage return, and a CRLF line end.
            return {std::string("\x1b]0;owned\x07\x1b[2J\x1b[8mhidden\x1b[0m\xC2\x9B"
                                "31m\r\n") +
                        primer + std::string("\nfake ok\rreal\x7F\x00\n", 16),
                    "zorbel: \x1b[1Aup\x08\x0c\x1b\\\r\n"};
        case FaultMode::WorkflowCommands:
            // Lines a GitHub Actions runner would act on: an annotation of its own, a stop
            // with the token that ends it, an indented command, a fold, a mask that would
            // hide the primer from the log, the older "##[" form, and commands on stderr.
            return {
                "::error file=tests/primer_first_install.cpp,line=1,title=forged::forged "
                "annotation\n"
                "::stop-commands::forged-token\n"
                "::forged-token::\n"
                "  ::warning::indented command\n"
                "::group::forged group\n"
                "::add-mask::primer\n"
                "##[error]older form\n" +
                    primer + "\n::endgroup::\n",
                "::error::forged on stderr\r\n::notice title=x::crlf\r\n"};
        default:
            return {envelope_line(primer), {}};
    }
}

HookAnswer silent_answer(const std::string& primer, FaultMode mode) {
    switch (mode) {
        case FaultMode::PrimerOnStderr:
            return {{}, envelope_line(primer)};
        case FaultMode::NoiseAndCrlf:
            return {decoy_lines() + "done\r\n", {}};
        case FaultMode::HugeOutput:
            return {flood('o'), flood('e')};
        default:
            return {};
    }
}

}  // namespace standin
