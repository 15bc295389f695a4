#include "app/memory_tuning.h"

// Any C library header defines __GLIBC__; without one first, the test below
// would always be false.
#include <cstddef>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace pagewright {

void tune_memory_for_big_pages()
{
#ifdef __GLIBC__
    // A fixed threshold: glibc otherwise raises it after each big block freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
}

} // namespace pagewright
