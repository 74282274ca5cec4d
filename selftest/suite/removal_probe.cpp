// Removes the directory tree its argument names, as a temporary home is removed, and
// prints "removed" or the error.

#include <string>

#include "failure/debug_form.hpp"
#include "platform/files/filesystem.hpp"
#include "platform/stdio/stdio.hpp"

int main(int argc, char** argv) {
    if (argc != 2)
        return 2;
    const auto removed = platform::remove_dir_all(argv[1]);
    (void)platform::write_stdout(
        removed.ok() ? std::string("removed\n")
                     : "error: " + failure::display_io_error(removed.error()) + "\n");
    return 0;
}
