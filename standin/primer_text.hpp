#pragma once
#include <string>
#include <string_view>

#include "standin/fault_mode.hpp"

namespace standin {

// The text the host puts into its context on a first install: the offer of a primer for
// `version`, altered as the fault mode asks.
std::string primer_text(std::string_view version, FaultMode mode);

}  // namespace standin
