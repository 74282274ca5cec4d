// A child for the process tests: by default it reports what it received (arguments,
// environment, input bytes) as one JSON document; a first argument starting with
// "--probe-" asks for a behaviour instead.
//
//   --probe-flood=N     read the input, then write N bytes to standard error and N to output
//   --probe-no-read     exit at once without reading the input, after a short greeting
//   --probe-exit=N      read the input, exit with status N
//   --probe-abort       read the input, end abnormally
//   --probe-handles=H,… (Windows) report which of the given handle values are open here

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <windows.h>
#endif

#include "platform/process/arguments.hpp"
#include "platform/process/environment.hpp"
#include "platform/stdio/stdio.hpp"

namespace {

std::string hex(std::string_view bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (unsigned char byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

std::string read_input() {
    auto input = platform::read_stdin_to_end();
    return input.ok() ? input.value() : std::string("<unreadable>");
}

int dump(int argc, char** argv) {
    nlohmann::ordered_json report;
    report["args"] = nlohmann::json::array();
    for (int i = 1; i < argc; ++i)
        report["args"].push_back(argv[i]);
    // The arguments as the platform layer reads them from the system, beside the runtime's.
    report["process_args"] = nullptr;
    if (auto arguments = platform::process_arguments(); arguments && !arguments->empty())
        report["process_args"] = std::vector<std::string>(arguments->begin() + 1, arguments->end());
    report["env"] = nlohmann::json::object();
    for (const auto& [name, value] : platform::env_snapshot())
        report["env"][name] = value;
    report["stdin_hex"] = hex(read_input());
    // Where the system lists open descriptors (Linux), how many this process has: a pipe
    // end leaked from another start shows up here. Under Wine "/proc" would name the
    // emulator's own descriptors, so a Windows build reports none.
    report["open_descriptors"] = nullptr;
#ifndef _WIN32
    std::error_code error;
    std::size_t open_descriptors = 0;
    for (std::filesystem::directory_iterator it("/proc/self/fd", error), end; !error && it != end;
         it.increment(error))
        ++open_descriptors;
    if (!error)
        report["open_descriptors"] = open_descriptors;
#endif
    (void)platform::write_stdout(report.dump() + "\n");
    return 0;
}

#ifdef _WIN32
bool handle_is_open(std::uintptr_t value) {
    DWORD flags = 0;
    return ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) != 0;
}

// Inheritance keeps a handle's value, so a handle of the parent that reached this process
// is open here under the same number. Its own standard input is reported too, to show the
// check sees an open handle.
int report_open_handles(std::string_view list) {
    nlohmann::json open = nlohmann::json::array();
    while (!list.empty()) {
        const auto comma = list.find(',');
        const std::string item(list.substr(0, comma));
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
        if (handle_is_open(static_cast<std::uintptr_t>(std::stoull(item))))
            open.push_back(item);
    }
    const auto own_input = reinterpret_cast<std::uintptr_t>(::GetStdHandle(STD_INPUT_HANDLE));
    const nlohmann::json report{{"open", open}, {"stdin_open", handle_is_open(own_input)}};
    (void)platform::write_stdout(report.dump() + "\n");
    return 0;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string_view mode = argc > 1 ? argv[1] : "";
    if (mode.starts_with("--probe-flood=")) {
        (void)read_input();
        const std::size_t size = std::stoul(std::string(mode.substr(14)));
        (void)platform::write_stderr(std::string(size, 'e'));
        (void)platform::write_stdout(std::string(size, 'o'));
        return 0;
    }
    if (mode == "--probe-no-read") {
        (void)platform::write_stdout("bye\n");
        return 7;
    }
    if (mode.starts_with("--probe-exit=")) {
        (void)read_input();
        return std::stoi(std::string(mode.substr(13)));
    }
    if (mode == "--probe-abort") {
        (void)read_input();
        std::abort();
    }
#ifdef _WIN32
    if (mode.starts_with("--probe-handles="))
        return report_open_handles(mode.substr(16));
#endif
    return dump(argc, argv);
}
