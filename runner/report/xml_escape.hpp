#pragma once
// Text for the JUnit document: attribute values and character data that every XML 1.0
// parser reads, whatever bytes a test printed, and that keep the document on one line.
//
// Input is decoded as UTF-8 first (each invalid sequence becomes U+FFFD). A character XML
// cannot carry at all (U+0000-U+0008, U+000B, U+000C, U+000E-U+001F, U+FFFE, U+FFFF) is
// written as the visible text "\u{X}", X its code in lowercase hex without leading zeros.

#include <string>
#include <string_view>

namespace runner {

// Text for a double-quoted attribute value: ampersand, less-than sign and double quote
// as entity references; line feed, carriage return and tab as character references, so a
// parser's attribute normalisation leaves them as they are.
std::string xml_attribute_escape(std::string_view text);

// Captured output as character data that parses back to the same text (apart from the
// visible escapes): CDATA sections split around "]]>" and "<?", line feeds and carriage
// returns written as character references between them.
std::string cdata_output_section(std::string_view output);

}  // namespace runner
