#pragma once
// GitHub Actions workflow commands: the lines "::name key=value,...::data" the Actions runner
// acts on when a step prints them, and their escaping.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace runner::github_actions {

// The data of a command (after the second "::"): '%', CR and LF as %25, %0D and %0A, so
// the data stays on the command's line and reads back as given.
std::string escape_data(std::string_view text);
// A property value: as data, and ':' and ',' as %3A and %2C, which would end the value.
std::string escape_property(std::string_view text);

enum class AnnotationLevel { Error, Warning };

struct Annotation {
    AnnotationLevel level = AnnotationLevel::Error;
    std::optional<std::string> file;  // relative to the repository when the file is in it
    std::uint32_t line = 0;           // with `file` only; 0 for none
    std::string title;
    std::string message;
};

// "::error file=F,line=L,title=T::M\n" ("::warning ..." for a warning), without the file
// and line when the annotation has no file.
std::string annotation_command(const Annotation& annotation);

// "::group::NAME\n" and "::endgroup::\n": the log folds what stands between them.
std::string group_command(std::string_view name);
inline constexpr std::string_view END_GROUP_COMMAND = "::endgroup::\n";

// "::stop-commands::TOKEN\n": the runner acts on no command until the line "::TOKEN::"
// (resume_commands). The token must be one that the text in between cannot hold.
std::string stop_commands(std::string_view token);
std::string resume_commands(std::string_view token);

// A token nobody can guess: 128 bits from the system's secure random source, in
// hexadecimal. Nothing when that source fails.
std::optional<std::string> unguessable_token();

}  // namespace runner::github_actions
