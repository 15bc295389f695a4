#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pagewright {

// What a failed write left at the path.
enum class WriteLeft {
    nothing_written, // there was no file to keep, or it could not be looked at
    old_text_kept, // the file holds its earlier content, byte for byte
    part_written, // the file was being overwritten when the failure came
};

struct WriteFailure
{
    // The operating system's own words, such as "No space left on device".
    QString reason;
    WriteLeft left = WriteLeft::nothing_written;
};

// Makes `bytes` the whole content of the file at `path` and flushes it to
// disk before returning. A symbolic link stays a link and its target gets the
// text. Where the folder allows it and the new file can be given the old one's
// owner, group, permissions and extended attributes, a finished copy is
// renamed over the file; a file with a second hard link, or one that a rename
// would change, is overwritten in place, after the room for the new text has
// been taken, so that running out of space still leaves the old text. Only
// regular files are written. Nothing on success.
std::optional<WriteFailure> write_whole_file(const QString &path, const QByteArray &bytes);

// The whole content of the regular file at `path`, or nothing when it is not a
// regular file or cannot be read. Pipes, devices and sockets are never opened,
// so a pipe without a writer cannot hold the caller up.
std::optional<QByteArray> read_regular_file(const QString &path);

} // namespace pagewright
