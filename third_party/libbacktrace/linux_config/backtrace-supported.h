/* What this build of libbacktrace offers: symbolic information from the executable's
   DWARF, a state shared between threads, and memory from malloc where the target has no
   mmap (Windows). */
#define BACKTRACE_SUPPORTED 1
#define BACKTRACE_USES_MALLOC 0
#define BACKTRACE_SUPPORTS_THREADS 1
#define BACKTRACE_SUPPORTS_DATA 1
