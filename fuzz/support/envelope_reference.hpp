#pragma once
// The envelope search written the plain way, as the oracle for the suite's single-pass one:
// every line trimmed with the oracle's own White_Space list, read whole into a document
// (after a nesting check), and the two members looked up by JSON Pointer.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz/support/white_space.hpp"

namespace fuzz {

// Reads a line without building it and fails once it nests deeper than `bound`.
class NestingCheck final : public nlohmann::json_sax<nlohmann::json> {
  public:
    explicit NestingCheck(std::size_t bound) : bound_(bound) {}
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++depth_ <= bound_; }
    bool key(string_t&) override { return true; }
    bool end_object() override { return --depth_, true; }
    bool start_array(std::size_t) override { return ++depth_ <= bound_; }
    bool end_array() override { return --depth_, true; }
    bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception&) override {
        return false;
    }

  private:
    std::size_t bound_;
    std::size_t depth_ = 0;
};

inline const nlohmann::json* reference_at(const nlohmann::json& document, const char* pointer) {
    try {
        return &document.at(nlohmann::json::json_pointer(pointer));
    } catch (const nlohmann::json::exception&) {
        return nullptr;
    }
}

// `stdout_text` is valid UTF-8.
inline std::optional<std::string> reference_additional_context(std::string_view stdout_text,
                                                               std::size_t nesting_bound) {
    std::size_t start = 0;
    while (start < stdout_text.size()) {
        std::size_t end = stdout_text.find('\n', start);
        if (end == std::string_view::npos)
            end = stdout_text.size();
        std::string_view line = stdout_text.substr(start, end - start);
        start = end + 1;
        if (line.ends_with('\r') && end < stdout_text.size())
            line.remove_suffix(1);
        const std::string trimmed = trim_white_space(line);
        NestingCheck nesting(nesting_bound);
        if (trimmed.empty() || !nlohmann::json::sax_parse(trimmed, &nesting))
            continue;
        const auto document = nlohmann::json::parse(trimmed, nullptr, false);
        if (document.is_discarded())
            continue;
        const nlohmann::json* event = reference_at(document, "/hookSpecificOutput/hookEventName");
        if (event == nullptr || !event->is_string() || *event != "PreToolUse")
            continue;
        const nlohmann::json* context =
            reference_at(document, "/hookSpecificOutput/additionalContext");
        if (context == nullptr || !context->is_string())
            return std::nullopt;
        return context->get<std::string>();
    }
    return std::nullopt;
}

}  // namespace fuzz
