/* What libbacktrace's configure writes where <stdint.h> is complete, as mingw-w64's is. */
#include <stdint.h>
