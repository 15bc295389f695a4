#include "files/page_opening.h"

#include "files/file_io.h"
#include "files/page_file.h"

#include <QDir>

#include <new>

namespace pagewright {

namespace {

std::optional<QString> open_failure_message(const QString &path, ReadFailure failure, qint64 size)
{
    const QString file = QDir::toNativeSeparators(path);
    switch (failure) {
    case ReadFailure::unreadable:
        return std::nullopt;
    case ReadFailure::too_large:
        return QStringLiteral("%1 is too large to open: it holds %2 bytes, and the editor opens "
                              "pages of up to %3 MiB (%4 bytes).")
            .arg(file)
            .arg(size)
            .arg(largest_page_size >> 20)
            .arg(largest_page_size);
    case ReadFailure::changed:
        return QStringLiteral("%1 was not opened: it changed while it was being read. Open it "
                              "again once the program writing it has finished.")
            .arg(file);
    case ReadFailure::wrong_size:
        return QStringLiteral("%1 was not opened: it holds more or fewer bytes than its file "
                              "system gives as its size, as files under /proc and /sys do.")
            .arg(file);
    case ReadFailure::out_of_memory:
        return QStringLiteral("%1 was not opened: there is not enough memory for its %2 bytes.")
            .arg(file)
            .arg(size);
    }
    return std::nullopt;
}

} // namespace

PageRead read_page(const QString &path)
{
    ReadResult read = read_regular_file(path, largest_page_size);
    if (!read.bytes)
        return { std::nullopt, open_failure_message(path, read.failure, read.size) };
    try {
        return { decode_page(*read.bytes), std::nullopt };
    } catch (const std::bad_alloc &) {
        return { std::nullopt, open_failure_message(path, ReadFailure::out_of_memory, read.size) };
    }
}

} // namespace pagewright
