#pragma once
// Outside text (what tests and the tool they run printed) as the console reports write it.

#include <string>
#include <string_view>

namespace runner {

// Appends `text` (valid UTF-8) with every control character a terminal or a CI log viewer
// would act on written visibly as "\u{hex}", as the debug form of a text writes it: C0
// controls other than line feed and tab, DEL, C1 controls, and a carriage return that is not
// followed by a line feed (which would let the next line overwrite this one). Everything
// else, a CRLF line end included, is copied as it is.
void append_console_text(std::string& out, std::string_view text);

}  // namespace runner
