/* What libbacktrace offers in the Windows build: symbolic information from the
   executable's DWARF, memory from malloc, and a state shared between threads. */
#define BACKTRACE_SUPPORTED 1
#define BACKTRACE_USES_MALLOC 1
#define BACKTRACE_SUPPORTS_THREADS 1
#define BACKTRACE_SUPPORTS_DATA 0
