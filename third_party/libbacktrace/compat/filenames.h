/* The file-name tests libbacktrace's dwarf.c needs: which characters separate
   directories and which names are absolute. On Windows a backslash separates too, and a
   name that starts with a drive ("C:") counts as absolute, so the compilation directory is
   not put before it. GCC's source tree supplies these under the GPL; this project builds
   libbacktrace on its own, so it carries its own. */
#ifndef PRIMER_LIBBACKTRACE_FILENAMES_H
#define PRIMER_LIBBACKTRACE_FILENAMES_H

#if defined(_WIN32) && !defined(__CYGWIN__)
#define IS_DIR_SEPARATOR(c) ((c) == '/' || (c) == '\\')
#define HAS_DRIVE_SPEC(f) ((f)[0] != '\0' && (f)[1] == ':')
#else
#define IS_DIR_SEPARATOR(c) ((c) == '/')
#define HAS_DRIVE_SPEC(f) 0
#endif

#define IS_ABSOLUTE_PATH(f) (IS_DIR_SEPARATOR((f)[0]) || HAS_DRIVE_SPEC(f))

#endif
