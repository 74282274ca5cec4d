/*
 * Checks the three text conversions behind the JUnit document by calling them directly, without a
 * reporter: splitting a test's name by its kind, escaping text for an attribute, and wrapping
 * captured output in CDATA sections. Each test runs a table of inputs and exact expected results,
 * so a failing row points at a single conversion.
 */
#include <gtest/gtest.h>

#include <string>

#include "runner/report/junit_report.hpp"
#include "runner/report/xml_escape.hpp"
#include "selftest/machine_reports/report_fixtures.hpp"

namespace {

using namespace std::string_literals;
using runner::TestKind;

struct NamesCase {
    TestKind kind;
    const char* name;
    const char* class_name;
    const char* test_name;
};

TEST(JunitNames, ByKind) {
    // Unit names split at the last "::", so outer::inner::checks_it gives outer::inner and
    // checks_it; without one the class is primer_first_install. Doc names split at the first " -
    // ", so "src/a.cpp - item - part" keeps "item - part" whole, and both halves are trimmed. The
    // other two kinds keep the full name under a fixed class.
    const NamesCase cases[] = {
        {TestKind::Integration, "first_install::emits", "integration", "first_install::emits"},
        {TestKind::Unit, "outer::inner::checks_it", "outer::inner", "checks_it"},
        {TestKind::Unit, "single::checks_it", "single", "checks_it"},
        {TestKind::Unit, "checks_it", "primer_first_install", "checks_it"},
        {TestKind::Doc, "src/home.cpp - TempHome::create (line 12)", "src/home.cpp",
         "TempHome::create (line 12)"},
        // Unicode white space (here a no-break space and an ideographic space) is trimmed too.
        {TestKind::Doc, " \tsrc/a.cpp\xc2\xa0 -  item\xe3\x80\x80 ", "src/a.cpp", "item"},
        {TestKind::Doc, "src/a.cpp - item - part", "src/a.cpp", "item - part"},
        {TestKind::Doc, "  no separator here ", "doc", "no separator here"},
        {TestKind::Unknown, "a::b - c", "unknown", "a::b - c"},
    };
    for (const auto& c : cases) {
        const auto names = runner::junit_names(machine_reports::descriptor(c.name, c.kind));
        EXPECT_EQ(names.class_name, c.class_name) << c.name;
        EXPECT_EQ(names.test_name, c.test_name) << c.name;
    }
}

struct TextCase {
    std::string text;
    std::string expected;
};

TEST(JunitText, AttributeEscapingKeepsOneLine) {
    // Only what a double-quoted attribute needs is escaped, so > and ' stay. The row with a NUL
    // uses the s suffix, since a plain literal would end at the NUL and lose the rest.
    const TextCase cases[] = {
        {"plain > text", "plain > text"},
        {"a & b < c \"d\" 'e'", "a &amp; b &lt; c &quot;d&quot; 'e'"},
        {"line one\nline two\n", "line one&#xA;line two&#xA;"},
        {"bad \xff byte", "bad \xef\xbf\xbd byte"},
        // Attribute normalisation would turn these into spaces.
        {"tab\there\r\nend\r", "tab&#x9;here&#xD;&#xA;end&#xD;"},
        // What XML cannot carry is shown, never dropped; the rest stays as it is.
        {"esc \x1b[31m bell \x07 nul \0 vt \x0b ff \x0c us \x1f"s,
         "esc \\u{1b}[31m bell \\u{7} nul \\u{0} vt \\u{b} ff \\u{c} us \\u{1f}"},
        {"\xef\xbf\xbe \xef\xbf\xbf \xef\xbf\xbd \x7f \xc2\x85 \xef\xb7\x90 \xf4\x8f\xbf\xbf",
         "\\u{fffe} \\u{ffff} \xef\xbf\xbd \x7f \xc2\x85 \xef\xb7\x90 \xf4\x8f\xbf\xbf"},
        // An encoded surrogate is invalid UTF-8: three replacement characters.
        {"\xed\xa0\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::xml_attribute_escape(c.text), c.expected);
}

TEST(JunitText, OutputSectionWrapping) {
    const TextCase cases[] = {
        {"", "<![CDATA[]]>"},
        {"plain & <b>", "<![CDATA[plain & <b>]]>"},
        {"a]]>b", "<![CDATA[a]]]]><![CDATA[>b]]>"},
        {"<?xml?>", "<![CDATA[<]]><![CDATA[?xml?>]]>"},
        {"one\ntwo", "<![CDATA[one]]>&#xA;<![CDATA[two]]>"},
        // Sections left empty by the line feeds disappear; the outer wrapping may leave some.
        {"\n", "<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"x\n\ny", "<![CDATA[x]]>&#xA;&#xA;<![CDATA[y]]>"},
        {"]]>\n<?", "<![CDATA[]]]]><![CDATA[>]]>&#xA;<![CDATA[<]]><![CDATA[?]]>"},
        {"bad \xc3 byte", "<![CDATA[bad \xef\xbf\xbd byte]]>"},
        {"tab\tand\rcr", "<![CDATA[tab\tand]]>&#xD;<![CDATA[cr]]>"},
        {"crlf\r\n", "<![CDATA[crlf]]>&#xD;&#xA;<![CDATA[]]>"},
        {"\r", "<![CDATA[]]>&#xD;<![CDATA[]]>"},
        {"\x1b[31mred\x1b[0m\x07\0\x0b\x0c\x1f"s,
         "<![CDATA[\\u{1b}[31mred\\u{1b}[0m\\u{7}\\u{0}\\u{b}\\u{c}\\u{1f}]]>"},
        {"\xef\xbf\xbe]]\x01>\xef\xbf\xbf", "<![CDATA[\\u{fffe}]]\\u{1}>\\u{ffff}]]>"},
        // Output that itself opens a section is text like any other.
        {"<![CDATA[\n", "<![CDATA[<![CDATA[]]>&#xA;<![CDATA[]]>"},
        {"<![CDATA[]]>\r\n", "<![CDATA[<![CDATA[]]]]><![CDATA[>]]>&#xD;&#xA;<![CDATA[]]>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(runner::cdata_output_section(c.text), c.expected);
}

}  // namespace
