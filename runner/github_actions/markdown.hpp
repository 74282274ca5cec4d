#pragma once
// Text inside the job summary's Markdown, shown as it is whatever it holds.

#include <string>
#include <string_view>

namespace runner::github_actions {

// Inline Markdown text (a table cell, a heading; one line): every ASCII punctuation character
// behind a backslash, so that no '|' ends the cell and no backtick, '*', '_', '[', '<' or '&'
// starts code, emphasis, a link, HTML or an entity.
std::string inline_text(std::string_view text);

// Text inside raw HTML (a <pre> block, a <summary>): '&', '<', '>', '"' and '\'' as entities.
std::string html_text(std::string_view text);

}  // namespace runner::github_actions
