// The names a killed tool's signal is shown with: on glibc they must be the ones the C
// library itself gives (sigabbrev_np), which the failure reports showed before the names
// were spelled out for other C libraries.
#include <gtest/gtest.h>

#include <string>

#include "platform/child/run_child.hpp"

#if defined(__GLIBC__)
#include <signal.h>
#include <string.h>

TEST(SignalName, AgreesWithTheCLibraryForEveryNumber) {
    for (int signal = -1; signal <= 128; ++signal) {
        const char* abbreviation = ::sigabbrev_np(signal);
        const std::string expected =
            abbreviation != nullptr ? std::string("SIG") + abbreviation : "";
        EXPECT_EQ(platform::signal_name(signal), expected) << "signal " << signal;
    }
}
#endif
