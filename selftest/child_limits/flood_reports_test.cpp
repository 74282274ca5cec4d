// The suite against the stand-in's floods, at 1 MiB per stream: in every report format the
// failure shows a bounded excerpt of each stream and says how much more there was, so the
// report stays far below the size of what the tool printed.

#include <gtest/gtest.h>

#include <algorithm>

#include "selftest/suite/suite_run.hpp"
#include "standin/fault_mode.hpp"
#include "standin/flood.hpp"

namespace {

constexpr std::size_t FLOOD_BYTES = std::size_t{1} << 20;
// What one failure may take in a report, whatever the tool printed.
constexpr std::size_t REPORT_BOUND = std::size_t{1} << 20;

struct Format {
    const char* name;
    std::vector<std::string> args;
};

class SuiteAgainstFlood : public ::testing::TestWithParam<standin::FaultModeName> {};

TEST_P(SuiteAgainstFlood, EveryReportShowsABoundedExcerpt) {
    const std::string mode(GetParam().name);
    const bool both_streams = mode == "flood-ff-bytes" || mode == "flood-01-bytes";
    const Format formats[] = {
        {"pretty", {}},
        {"terse", {"--format", "terse"}},
        {"json", {"-X", "experimental", "--format", "json"}},
        {"junit", {"-X", "experimental", "--format", "junit"}},
    };
    for (const Format& format : formats) {
        std::vector<std::string> args = {"--exact",
                                         "first_install_emits_primer_and_writes_sentinel"};
        args.insert(args.end(), format.args.begin(), format.args.end());
        const auto run =
            selftest::run_suite(args, {{"ZORBEL_STANDIN_FAULT", mode},
                                       {standin::FLOOD_BYTES_VARIABLE, std::to_string(FLOOD_BYTES)},
                                       {"ALLOW_UNSTABLE_OPTIONS", "1"}});
        const std::string& report = run.output.stdout_bytes;
        EXPECT_EQ(run.output.status.code, 101u) << format.name;
        EXPECT_EQ(run.leftovers, std::vector<std::string>{}) << format.name;
        EXPECT_LT(report.size(), REPORT_BOUND) << format.name;
        // Each flooded stream is cut, once in the message of the failing check.
        std::size_t cuts = 0;
        for (std::size_t at = report.find(" more bytes]"); at != std::string::npos;
             at = report.find(" more bytes]", at + 1))
            ++cuts;
        EXPECT_EQ(cuts, both_streams ? 2u : 1u) << format.name << "\n" << report.substr(0, 2000);
    }
}

INSTANTIATE_TEST_SUITE_P(EveryFlood, SuiteAgainstFlood,
                         ::testing::ValuesIn(standin::flood_mode_names()),
                         [](const auto& param_info) {
                             std::string name(param_info.param.name);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

}  // namespace
