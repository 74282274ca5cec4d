/* libbacktrace's configuration, written by CMake from what the target offers (its own
   configure script would write the same names). */

/* Both GCC and Clang have the __atomic and __sync builtins. */
#define HAVE_ATOMIC_FUNCTIONS 1
#define HAVE_SYNC_FUNCTIONS 1
#define HAVE_DECL_STRNLEN 1

#define BACKTRACE_ELF_SIZE 64

#define HAVE_DL_ITERATE_PHDR 1
#define HAVE_LINK_H 1
#define HAVE_FCNTL 1
#define HAVE_LSTAT 1
#define HAVE_READLINK 1
#define HAVE_DECL_GETPAGESIZE 1
#define HAVE_GETIPINFO 1
#define HAVE_SYS_MMAN_H 1

#define HAVE_INTTYPES_H 1
#define HAVE_STDINT_H 1
#define HAVE_STDLIB_H 1
#define HAVE_STRING_H 1
#define HAVE_SYS_STAT_H 1
#define HAVE_SYS_TYPES_H 1
#define HAVE_UNISTD_H 1
#define STDC_HEADERS 1

/* dl_iterate_phdr and friends are extensions of the C library. */
#ifndef _GNU_SOURCE
#define _GNU_SOURCE 1
#endif
