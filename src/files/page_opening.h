#pragma once

// Opening a page: the largest that opens, and what the user is told of one
// that does not.

#include "files/file_io.h"

#include <QString>
#include <QtGlobal>

#include <optional>

namespace pagewright {

// The largest page that opens, in bytes: 512 MiB. The pane's text, its line
// starts, its colour ranges and the copies taken to save the page take
// several bytes of memory for each byte of it, so a page this large already
// needs gigabytes. Beyond that the system would sooner kill the program for
// want of memory than let it see an allocation fail.
inline constexpr qint64 largest_page_size = qint64(512) << 20;

// What reading a page file gave.
struct PageRead
{
    std::optional<QString> text; // nothing when the page cannot be opened
    // What to tell the user when there is no text; nothing where the command
    // ends quietly, as when there is no such file.
    std::optional<QString> warning;
    // The line end the page uses first, to write it back with; empty when it
    // holds none.
    QString line_end;
    // The file that was read, and its bytes' print, when there is text.
    FileStamp stamp;
    BytesPrint print;
};

// The text of the page file at `path` (see read_regular_file and decode_page),
// or why there is none. Running out of memory is one more reason.
PageRead read_page(const QString &path);
// The same for what reading the page file at `path` gave.
PageRead page_from(const QString &path, ReadResult read);

} // namespace pagewright
