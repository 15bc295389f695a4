#pragma once

// Memory advice for the program's big buffers (a page read from disk, its
// decoded text, the new text of a Replace All), shared by the files and the
// search, which see nothing else of each other.

#include <QtGlobal>

namespace pagewright {

// Asks the system to back a big buffer that nothing has touched yet with huge
// pages: filling a 10 MB page's buffers then costs a few dozen page faults
// rather than thousands, which is most of the time it takes to open. Small
// buffers, and systems without the advice, are left as they are.
void advise_huge_pages(void *data, qint64 bytes);

} // namespace pagewright
