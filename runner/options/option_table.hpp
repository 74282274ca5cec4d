#pragma once
// The runner's options in help order, and the command-line grammar that reads them.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace runner {

inline constexpr char UNLOCK_LETTER = 'X';
inline constexpr std::string_view UNLOCK_WORD = "experimental";

enum class OptionId : std::size_t {
    IncludeIgnored,
    Ignored,
    ForceRunInProcess,
    ExcludeShouldPanic,
    Test,
    Bench,
    List,
    FailFast,
    Help,
    Logfile,
    NoCapture,
    TestThreads,
    Skip,
    Quiet,
    Exact,
    Color,
    Format,
    ShowOutput,
    Unlock,
    ReportTime,
    EnsureTime,
    Shuffle,
    ShuffleSeed,
    NoCaptureHidden,
};

inline constexpr std::size_t OPTION_COUNT = static_cast<std::size_t>(OptionId::NoCaptureHidden) + 1;

// How often an option may appear on one command line.
enum class Occurrences { Once, Repeatable };
// Whether the help lists the option; a hidden one is an accepted alias.
enum class Listing { InHelp, Hidden };

struct OptionSpec {
    OptionId id;
    char letter;                  // '\0' when the option has no short form
    std::string_view long_name;   // empty when the option has no long form
    std::string_view value_hint;  // empty for flags
    Occurrences occurrences;
    Listing listing;
    std::span<const std::string_view> description;

    bool takes_value() const { return !value_hint.empty(); }
    // The long name when there is one, else the letter: how messages name the option.
    std::string display_name() const;
};

// Every option, in help order, the hidden one last.
std::span<const OptionSpec> option_table();
const OptionSpec& option_spec(OptionId id);

// What the command line said: the values of each option (one entry per occurrence, empty
// text for flags) and the free arguments in order.
class ParsedOptions {
  public:
    bool present(OptionId id) const { return !values_[index(id)].empty(); }
    std::size_t occurrences(OptionId id) const { return values_[index(id)].size(); }
    // The value of a single-use option, when present.
    std::optional<std::string> value(OptionId id) const;
    const std::vector<std::string>& values(OptionId id) const { return values_[index(id)]; }
    const std::vector<std::string>& free_arguments() const { return free_; }

    void add(OptionId id, std::string value) { values_[index(id)].push_back(std::move(value)); }
    void add_free(std::string argument) { free_.push_back(std::move(argument)); }

  private:
    static std::size_t index(OptionId id) { return static_cast<std::size_t>(id); }
    std::array<std::vector<std::string>, OPTION_COUNT> values_;
    std::vector<std::string> free_;
};

struct GrammarError {
    std::string text;
};

// Reads every argument after the program name; the first grammar error ends reading.
// Repeated single-use options are reported after all arguments were read, in table order.
std::variant<ParsedOptions, GrammarError> read_command_line(
    const std::vector<std::string>& arguments);

}  // namespace runner
