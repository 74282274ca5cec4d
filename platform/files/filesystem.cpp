/*
 * Splits and joins paths purely as text, never asking the file system, with the separators the
 * platform's implementation defines.
 */
#include "platform/files/filesystem.hpp"

namespace platform {

std::string join_path(std::string_view dir, std::string_view name) {
    std::string joined(dir);
    // An empty `dir` adds no separator, which would turn a relative name into one at the root.
    if (!joined.empty() && !is_path_separator(joined.back()))
        joined += path_separator();
    joined.append(name);
    return joined;
}

std::string parent_dir(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && is_path_separator(path[end - 1]))
        --end;  // "a/b/" has parent "a"
    while (end > 0 && !is_path_separator(path[end - 1]))
        --end;
    if (end == 0)
        return {};
    // Drops a run of separators: for "a//b", end is 3, keep falls to 2 and "a" is returned.
    std::size_t keep = end;
    while (keep > 1 && is_path_separator(path[keep - 2]))
        --keep;
    // A root keeps its separator: the parent of "/x" is "/", that of "C:\\x" is "C:\\".
    if (keep == 1)
        return std::string(path.substr(0, 1));
    // False on POSIX, where "C:/x" has parent "C:".
    const bool drive_root = is_path_separator('\\') && keep == 3 && path[1] == ':';
    return std::string(path.substr(0, drive_root ? keep : keep - 1));
}

// Trailing separators are skipped: "a/b/" gives "b", "/" gives "".
std::string file_name(std::string_view path) {
    std::size_t end = path.size();
    while (end > 0 && is_path_separator(path[end - 1]))
        --end;
    std::size_t start = end;
    while (start > 0 && !is_path_separator(path[start - 1]))
        --start;
    return std::string(path.substr(start, end - start));
}

}  // namespace platform
