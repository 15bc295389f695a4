/*
 * Gives huge-page advice for a buffer's aligned 2 MiB stretches.
 */
#include "memory/huge_pages.h"

#include <sys/mman.h>

namespace pagewright {

void advise_huge_pages(void *data, qint64 bytes)
{
#ifdef MADV_HUGEPAGE
    constexpr quintptr huge = 2 << 20;
    if (bytes < qint64(2 * huge))
        return;
    // Only the whole huge pages inside the buffer.
    const quintptr start = (quintptr(data) + huge - 1) & ~(huge - 1);
    // With data at 1 MiB and 5 MiB of bytes, start rounds up to 2 MiB and end down to 6 MiB, so 4
    // MiB is advised.
    const quintptr end = (quintptr(data) + quintptr(bytes)) & ~(huge - 1);
    if (end > start)
        ::madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
#else
    Q_UNUSED(data);
    Q_UNUSED(bytes);
#endif
}

} // namespace pagewright
