#pragma once

// Reading and writing files safely: whole files written without ever
// truncating the user's file first, and regular files read whole.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace pagewright {

// What a failed write left at the path.
enum class WriteLeft {
    nothing_written, // there was no file to keep, or it could not be looked at
    old_text_kept, // the file holds its earlier content, byte for byte
    part_written, // the file was being overwritten when the failure came
    // The file holds the new text, but its folder could not be flushed to
    // disk: after a power failure it may hold the earlier text, or be gone.
    new_text_unflushed,
};

struct WriteFailure
{
    // The operating system's own words, such as "No space left on device".
    QString reason;
    WriteLeft left = WriteLeft::nothing_written;
};

// Which file a name led to, and the state it was in, as the system gives
// them: the same file keeps its device and inode; any write moves its
// modification or change time.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    uint owner = 0;
    qint64 size = -1;
    qint64 modified_ns = 0;
    qint64 changed_ns = 0;

    bool same_file(const FileStamp &o) const { return device == o.device && inode == o.inode; }
    friend bool operator==(const FileStamp &a, const FileStamp &b)
    {
        return a.same_file(b) && a.owner == b.owner && a.size == b.size
            && a.modified_ns == b.modified_ns && a.changed_ns == b.changed_ns;
    }
};

// What tells one run of bytes from another with near certainty, without a
// copy of them: their count and two hashes.
struct BytesPrint
{
    qint64 length = -1;
    quint64 first = 0;
    quint64 second = 0;

    friend bool operator==(const BytesPrint &a, const BytesPrint &b)
    {
        return a.length == b.length && a.first == b.first && a.second == b.second;
    }
};

BytesPrint print_of_bytes(QByteArrayView bytes);

// The stamp of the file that `path` leads to, following links; nothing, with
// `error` set to the system's error number, when there is none to be had.
std::optional<FileStamp> stamp_at(const QString &path, int &error);

// What a save to a page already open must keep to, and what it wrote.
struct WriteTarget
{
    // The file that the name must still lead to, through the links it had;
    // a name that leads to another file, or to none, fails the write.
    std::optional<FileStamp> expected;
    // Puts a file of its own at the name itself, in place of a symbolic link
    // or another file standing there, rather than writing where it leads.
    bool replace_name = false;
    // Filled in on success: the file that now holds the text.
    FileStamp written;
};

// Makes `bytes` the whole content of the file at `path` and flushes it to
// disk before returning. A symbolic link stays a link and its target gets the
// text. Where the folder allows it and the new file can be given the old one's
// owner, group, permissions and extended attributes, a finished copy is
// renamed over the file; a file with a second hard link, or one that a rename
// would change, is overwritten in place, after the room for the new text has
// been taken, so that running out of space still leaves the old text. Only
// regular files are written. Hidden files that earlier saves to the same name
// left behind when they died are removed first. Nothing on success.
//
// A symbolic link is followed only where the kernel's own guard
// (fs.protected_symlinks) would follow it: not a link in a sticky folder that
// anyone may write, such as /tmp, unless the link belongs to this account or
// to the folder's owner. Another account's link there fails the write.
//
// In such a folder no write opens a regular file that belongs to another
// account than this one or the folder's owner, as the kernel's guard
// (fs.protected_regular) does for a file being created: another account may
// have left it there to receive the text.
//
// `flush` says whether the text must be on disk before returning; a file
// that can be lost in a power failure without harm is written without waiting
// for the disk. `target`, when given, holds what a save to the page already
// open checks, and receives what was written.
enum class Flush { to_disk, left_to_system };
std::optional<WriteFailure> write_whole_file(const QString &path, const QByteArray &bytes,
    Flush flush = Flush::to_disk, WriteTarget *target = nullptr);

// Why a file was not read.
enum class ReadFailure {
    unreadable, // missing, not a regular file, or refused by the system
    too_large, // larger than the caller can take
    changed, // its size or modification time moved while it was read
    wrong_size, // holds more or fewer bytes than its size says, as under /proc
    out_of_memory,
};

// What stands at a path.
enum class FileKind { regular, folder, named_pipe, socket, device, other };

struct ReadResult
{
    std::optional<QByteArray> bytes; // the whole content; nothing on failure
    ReadFailure failure = ReadFailure::unreadable; // why there are no bytes
    qint64 size = -1; // the file's size when it was opened, where known
    // When unreadable: what stands at the path, and the system's error
    // number when it refused (ENOENT: nothing is there).
    FileKind kind = FileKind::regular;
    int error = 0;
    // The file read, when there are bytes.
    FileStamp stamp;
};

// The whole content of the regular file at `path`, as it was when the file
// was opened: exactly as many bytes as its size then, and only when the file
// kept its size and modification time while it was read. A file larger than
// `max_size` is not read. Pipes, devices and sockets are never opened, so a
// pipe without a writer cannot hold the caller up. Running out of memory is a
// failure like any other.
ReadResult read_regular_file(const QString &path, qint64 max_size);

// Reads into `data` until `size` bytes are in or the file ends. The count
// read, or -1 with errno set.
qint64 read_up_to(int fd, char *data, qint64 size);

// Makes a write beyond the process's file size limit fail with "File too
// large" instead of ending the program. Call it first thing in main().
void ignore_file_size_signal();

} // namespace pagewright
