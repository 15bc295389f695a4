/*
 * Turns the outcome of reading a page file into a PageRead: either the decoded text with its first
 * line end, stamp and byte print, or a message for the user. read_page reads the file within
 * largest_page_size and passes the result to page_from. page_from reports failure in three ways: a
 * read failure, bytes that are not UTF-8, or running out of memory while decoding.
 */
#include "files/page_opening.h"

#include "files/file_io.h"
#include "files/page_file.h"

#include <QDir>

#include <cerrno>
#include <cstring>
#include <new>

namespace pagewright {

namespace {

QString what_is_there(FileKind kind)
{
    switch (kind) {
    case FileKind::folder:
        return QStringLiteral("a folder");
    case FileKind::named_pipe:
        return QStringLiteral("a named pipe");
    case FileKind::socket:
        return QStringLiteral("a socket");
    case FileKind::device:
        return QStringLiteral("a device");
    case FileKind::regular:
    case FileKind::other:
        break;
    }
    return QStringLiteral("something other than a file");
}

std::optional<QString> unreadable_message(const QString &file, const ReadResult &read)
{
    // A non-regular kind is told before the error number is looked at, so a folder reads "it is a
    // folder, not a file" whatever the error was.
    if (read.kind != FileKind::regular)
        return QStringLiteral("%1 was not opened: it is %2, not a file.")
            .arg(file, what_is_there(read.kind));
    // A name that vanished since it was chosen is no news to the user.
    if (read.error == ENOENT || read.error == 0)
        return std::nullopt;
    return QStringLiteral("%1 was not opened: %2.")
        .arg(file, QString::fromLocal8Bit(std::strerror(read.error)));
}

std::optional<QString> open_failure_message(
    const QString &path, ReadFailure failure, qint64 size, const ReadResult &read = {})
{
    const QString file = QDir::toNativeSeparators(path);
    switch (failure) {
    case ReadFailure::unreadable:
        return unreadable_message(file, read);
    // The limit is shown both ways: 536870912 bytes appears as 512 MiB and as 536870912.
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

QString not_utf8_message(const QString &path, const QByteArray &bytes)
{
    QString message
        = QStringLiteral("%1 was not opened: not UTF-8").arg(QDir::toNativeSeparators(path));
    // The place is added only when first_bad_byte finds one, with the byte as two upper-case hex
    // digits, so 0xc0 reads "0xC0".
    if (const std::optional<BadByte> bad = first_bad_byte(bytes))
        message += QStringLiteral(": line %1, column %2, byte 0x%3")
                       .arg(bad->line)
                       .arg(bad->column)
                       .arg(QString::number(bad->byte, 16).toUpper().rightJustified(2, u'0'));
    // Another encoding is not guessed: the page would come back from a save
    // in UTF-8, changed.
    return message + QStringLiteral(".\nPages are opened as UTF-8 only.");
}

} // namespace

PageRead read_page(const QString &path)
{
    return page_from(path, read_regular_file(path, largest_page_size));
}

PageRead page_from(const QString &path, ReadResult read)
{
    // Without bytes the read itself failed. The warning may still be empty, as for a vanished
    // file, and the stamp and print stay default.
    if (!read.bytes)
        return { std::nullopt, open_failure_message(path, read.failure, read.size, read), {}, {},
            {} };
    // decode_page allocates a buffer of one UTF-16 unit per byte, so a failed allocation is caught
    // here and told as out of memory.
    try {
        std::optional<QString> text = decode_page(*read.bytes);
        if (!text)
            return { std::nullopt, not_utf8_message(path, *read.bytes), {}, {}, {} };
        // The line end comes from the raw bytes, because decoding has already turned CR LF and
        // lone CR into LF.
        return { std::move(text), std::nullopt, first_line_end(*read.bytes), read.stamp,
            print_of_bytes(*read.bytes) };
    } catch (const std::bad_alloc &) {
        return { std::nullopt, open_failure_message(path, ReadFailure::out_of_memory, read.size),
            {}, {}, {} };
    }
}

} // namespace pagewright
