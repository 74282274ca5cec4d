#include "tests/envelope_search.hpp"

#include <nlohmann/json.hpp>

#include "text/white_space.hpp"

namespace suite {
namespace {

constexpr std::string_view HOOK_OUTPUT = "hookSpecificOutput";
constexpr std::string_view EVENT_NAME = "hookEventName";
constexpr std::string_view CONTEXT = "additionalContext";
constexpr std::string_view WANTED_EVENT = "PreToolUse";

bool contains(std::string_view text, std::string_view piece) {
    return text.find(piece) != std::string_view::npos;
}

// Whether a trimmed line could be the envelope at all: an object (JSON's white space is
// White_Space, so a trimmed object starts and ends with its braces) that names the member
// and the event, literally or through an escape. Most lines of a noisy or hostile output
// fail this without being parsed.
bool may_be_envelope(std::string_view line) {
    // The JSON reader takes a NUL byte for the end of its input: only what comes before the
    // first one is read, and JSON's white space may end that part.
    line = line.substr(0, line.find('\0'));
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
        line.remove_suffix(1);
    if (line.size() < 2 || line.front() != '{' || line.back() != '}')
        return false;
    return contains(line, "\\") || (contains(line, HOOK_OUTPUT) && contains(line, WANTED_EVENT));
}

// Reads one line as a stream of events and keeps what the answer needs: whether the
// envelope's event is "PreToolUse" and its context. A repeated name counts as its last
// occurrence, as a JSON object read whole would keep it. Parsing stops, and the line is not
// JSON, once it nests deeper than MAX_JSON_NESTING.
class EnvelopeReader final : public nlohmann::json_sax<nlohmann::json> {
  public:
    bool null() override { return scalar(); }
    bool boolean(bool) override { return scalar(); }
    bool number_integer(number_integer_t) override { return scalar(); }
    bool number_unsigned(number_unsigned_t) override { return scalar(); }
    bool number_float(number_float_t, const string_t&) override { return scalar(); }
    bool binary(binary_t&) override { return scalar(); }
    bool string(string_t& value) override {
        if (next_ == Slot::Event)
            is_wanted_event_ = value == WANTED_EVENT;
        else if (next_ == Slot::Context)
            context_ = std::move(value);
        next_ = Slot::None;
        return true;
    }

    bool start_object(std::size_t) override {
        in_hook_output_ = in_hook_output_ || next_ == Slot::HookOutput;
        next_ = Slot::None;
        return enter();
    }
    bool end_object() override {
        leave();
        return true;
    }
    bool start_array(std::size_t) override {
        next_ = Slot::None;
        return enter();
    }
    bool end_array() override {
        leave();
        return true;
    }

    bool key(string_t& name) override {
        next_ = Slot::None;
        if (depth_ == 1 && name == HOOK_OUTPUT) {
            // A later "hookSpecificOutput" replaces the earlier one whole.
            next_ = Slot::HookOutput;
            is_wanted_event_ = false;
            context_.reset();
        } else if (depth_ == 2 && in_hook_output_) {
            if (name == EVENT_NAME) {
                next_ = Slot::Event;
                is_wanted_event_ = false;
            } else if (name == CONTEXT) {
                next_ = Slot::Context;
                context_.reset();
            }
        }
        return true;
    }

    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }

    bool is_envelope() const { return is_wanted_event_; }
    std::optional<std::string> take_context() { return std::move(context_); }

  private:
    // Where the next value goes.
    enum class Slot { None, HookOutput, Event, Context };

    // A value that is no string leaves the event unwanted and the context absent: both were
    // reset when its name was read.
    bool scalar() {
        next_ = Slot::None;
        return true;
    }
    bool enter() { return ++depth_ <= MAX_JSON_NESTING; }
    void leave() {
        --depth_;
        if (depth_ == 1)
            in_hook_output_ = false;
    }

    std::size_t depth_ = 0;
    Slot next_ = Slot::None;
    bool in_hook_output_ = false;  // inside the value of a top-level "hookSpecificOutput"
    bool is_wanted_event_ = false;
    std::optional<std::string> context_;
};

}  // namespace

std::optional<std::string> extract_additional_context(std::string_view stdout_text) {
    std::size_t start = 0;
    while (start < stdout_text.size()) {
        std::size_t end = stdout_text.find('\n', start);
        if (end == std::string_view::npos)
            end = stdout_text.size();
        std::string_view line = stdout_text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r') && end < stdout_text.size())
            line.remove_suffix(1);

        line = text::trim_white_space(line);
        if (!may_be_envelope(line))
            continue;
        EnvelopeReader reader;
        if (nlohmann::json::sax_parse(line, &reader) && reader.is_envelope())
            return reader.take_context();
    }
    return std::nullopt;
}

}  // namespace suite
