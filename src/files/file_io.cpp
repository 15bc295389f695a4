#include "files/file_io.h"

#include "files/descriptor.h"
#include "memory/huge_pages.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <new>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace pagewright {

namespace {

QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

WriteFailure failure(int error, WriteLeft left) { return { os_reason(error), left }; }

WriteFailure not_regular(const struct stat &st)
{
    if (S_ISDIR(st.st_mode))
        return failure(EISDIR, WriteLeft::nothing_written);
    return { QStringLiteral("Not a regular file"), WriteLeft::nothing_written };
}

// False with errno set when not every byte could be written.
bool write_at(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(fd, data, size, offset);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        data += written;
        size -= size_t(written);
        offset += written;
    }
    return true;
}

QByteArray folder_of(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray name_of(const QByteArray &path) { return path.mid(path.lastIndexOf('/') + 1); }

// A sticky folder that anyone may write, such as /tmp.
bool sticky_and_shared(const struct stat &folder)
{
    return (folder.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH);
}

// Whether the kernel's guard against planted links (fs.protected_symlinks)
// lets this account follow the link `link`, whose own status is `st`: not in
// a sticky folder that anyone may write, unless the link is this account's
// or the folder owner's.
bool may_follow(const QByteArray &link, const struct stat &st)
{
    if (st.st_uid == ::geteuid())
        return true;
    struct stat folder
    {
    };
    if (::stat(folder_of(link).constData(), &folder) != 0)
        return false;
    if (!sticky_and_shared(folder))
        return true;
    return folder.st_uid == st.st_uid;
}

const QString planted_link_reason = QStringLiteral(
    "Not followed: the symbolic link belongs to another account and lies in a folder that "
    "anyone may write");

const QString planted_file_reason = QStringLiteral(
    "Not written: the file belongs to another account and lies in a folder that anyone may write");

const QString moved_name_reason
    = QStringLiteral("The name led to another file by the time the page was written");

// Whether `file`, whose status is `st`, is a regular file that another
// account may have planted: one in a sticky folder that anyone may write,
// belonging neither to this account nor to the folder's owner.
bool planted_file(const QByteArray &file, const struct stat &st)
{
    if (!S_ISREG(st.st_mode) || st.st_uid == ::geteuid())
        return false;
    struct stat folder
    {
    };
    return ::stat(folder_of(file).constData(), &folder) == 0 && sticky_and_shared(folder)
        && folder.st_uid != st.st_uid;
}

FileStamp stamp_of(const struct stat &st)
{
    FileStamp stamp;
    stamp.device = quint64(st.st_dev);
    stamp.inode = quint64(st.st_ino);
    stamp.owner = uint(st.st_uid);
    stamp.size = qint64(st.st_size);
    stamp.modified_ns = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    stamp.changed_ns = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
    return stamp;
}

// The name that a write to `path` lands on: `path` itself, or the end of its
// chain of symbolic links, which need not exist yet. Nothing, with `refusal`
// set, when the chain cannot be followed, or may not be: the links are read
// here rather than by the kernel, so its guard is applied here.
std::optional<QByteArray> follow_links(const QByteArray &path, WriteFailure &refusal)
{
    int error = ELOOP;
    QByteArray current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st
        {
        };
        if (::lstat(current.constData(), &st) != 0) {
            if (errno == ENOENT)
                return current;
            error = errno;
            break;
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        if (!may_follow(current, st)) {
            refusal = { planted_link_reason, WriteLeft::nothing_written };
            return std::nullopt;
        }
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (length < 0) {
            error = errno;
            break;
        }
        link.truncate(length);
        current = link.startsWith('/') ? link : folder_of(current) + '/' + link;
    }
    refusal = failure(error, WriteLeft::nothing_written);
    return std::nullopt;
}

// Gives `fd` the extended attributes of `path` (its access control list among
// them). False when one of them cannot be carried over.
bool copy_extended_attributes(const QByteArray &path, int fd)
{
    const ssize_t size = ::llistxattr(path.constData(), nullptr, 0);
    if (size < 0)
        return errno == ENOTSUP;
    QByteArray names(size, '\0');
    const ssize_t listed = ::llistxattr(path.constData(), names.data(), size_t(names.size()));
    if (listed < 0)
        return false;
    names.truncate(listed);
    for (const QByteArray &name : names.split('\0')) {
        if (name.isEmpty())
            continue;
        const ssize_t value_size = ::lgetxattr(path.constData(), name.constData(), nullptr, 0);
        if (value_size < 0)
            return false;
        QByteArray value(value_size, '\0');
        const ssize_t got
            = ::lgetxattr(path.constData(), name.constData(), value.data(), size_t(value.size()));
        if (got < 0 || ::fsetxattr(fd, name.constData(), value.constData(), size_t(got), 0) != 0)
            return false;
    }
    return true;
}

// Puts a rename in `folder` on disk. Zero, or the error that kept it from
// being flushed.
int flush_folder(const QByteArray &folder)
{
    Descriptor dir(::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() < 0)
        return errno;
    // Some file systems cannot flush a folder at all; there is nothing more
    // to do there.
    if (::fsync(dir.get()) != 0 && errno != EINVAL && errno != EOPNOTSUPP)
        return errno;
    return 0;
}

bool same_file(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The temporary file of a save to `name` is called "." + name + "." + a
// random number in base 36 + ".tmp".
QByteArray temporary_prefix(const QByteArray &name) { return '.' + name.left(200) + '.'; }

QByteArray random_part() { return QByteArray::number(QRandomGenerator::global()->generate(), 36); }

bool is_random_part(QByteArrayView part)
{
    // A 32-bit number takes at most seven digits in base 36.
    return !part.isEmpty() && part.size() <= 7 && std::all_of(part.begin(), part.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    });
}

// Locks a temporary file just created for a save, so that the clean-up of
// other saves leaves it alone (see remove_dead_temporaries), and makes sure
// that no clean-up removed it before the lock was had. The lock lasts while
// any descriptor of this open file stays open.
bool claim_temporary(int fd, const QByteArray &temp)
{
    while (::flock(fd, LOCK_EX) != 0) {
        // Without locks on this file system no clean-up removes anything.
        if (errno != EINTR)
            return true;
    }
    struct stat opened
    {
    };
    struct stat named
    {
    };
    return ::fstat(fd, &opened) == 0 && ::lstat(temp.constData(), &named) == 0
        && same_file(opened, named);
}

// Removes from `folder` the temporary files that saves to `name` left when
// they were killed before their rename: regular files of this account whose
// names follow the pattern exactly. A save still under way holds a lock on its
// temporary file, and that file stays.
void remove_dead_temporaries(const QByteArray &folder, const QByteArray &name)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const QByteArray prefix = temporary_prefix(name);
    QList<QByteArray> found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArrayView entry_name(entry->d_name);
        if (entry_name.startsWith(prefix) && entry_name.endsWith(".tmp")
            && is_random_part(entry_name.sliced(prefix.size()).chopped(4)))
            found.append(entry_name.toByteArray());
    }
    const int dir_fd = ::dirfd(dir);
    for (const QByteArray &temp : found) {
        struct stat seen
        {
        };
        if (::fstatat(dir_fd, temp.constData(), &seen, AT_SYMLINK_NOFOLLOW) != 0
            || !S_ISREG(seen.st_mode) || seen.st_uid != ::geteuid())
            continue;
        // Any access will do for the lock; the file's mode may allow only one.
        const int flags = O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
        int fd = ::openat(dir_fd, temp.constData(), O_RDONLY | flags);
        if (fd < 0)
            fd = ::openat(dir_fd, temp.constData(), O_WRONLY | flags);
        Descriptor file(fd);
        struct stat opened
        {
        };
        if (file.get() < 0 || ::fstat(file.get(), &opened) != 0 || !same_file(opened, seen)
            || ::flock(file.get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        struct stat still
        {
        };
        if (::fstatat(dir_fd, temp.constData(), &still, AT_SYMLINK_NOFOLLOW) == 0
            && same_file(still, opened))
            ::unlinkat(dir_fd, temp.constData(), 0);
    }
    ::closedir(dir);
}

// The outcome of writing a complete new file beside the target and renaming it
// over the target.
struct Replacement
{
    bool fall_back = false; // the rename would change the file: write in place
    std::optional<WriteFailure> failure;
};

Replacement replace(const QByteArray &target, const QByteArray &bytes, const struct stat *old,
    Flush flush, FileStamp *written)
{
    const WriteLeft left_on_failure = old ? WriteLeft::old_text_kept : WriteLeft::nothing_written;
    const QByteArray folder = folder_of(target);
    // Hidden, and short enough for any name the target itself may have.
    const QByteArray stem = folder + '/' + temporary_prefix(name_of(target));
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + random_part() + ".tmp";
        // Created like any new file, so the umask and the folder's default
        // access list apply to a page that did not exist before.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
        if (fd >= 0 && !claim_temporary(fd, temp)) {
            ::close(fd);
            fd = -1;
            errno = EEXIST;
        }
    }
    if (fd < 0) {
        if (old)
            return { true, std::nullopt };
        return { false, failure(errno, left_on_failure) };
    }
    Descriptor file(fd);
    // Holds the lock until the rename is done; `file` itself is closed before
    // the rename, so that a late write error still shows.
    const Descriptor lock(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    const auto give_up = [&](int error) {
        file.close();
        ::unlink(temp.constData());
        return Replacement { false, failure(error, left_on_failure) };
    };
    const auto fall_back = [&] {
        file.close();
        ::unlink(temp.constData());
        return Replacement { true, std::nullopt };
    };

    if (old) {
        struct stat now
        {
        };
        if (::fstat(fd, &now) != 0)
            return fall_back();
        if (now.st_uid != old->st_uid || now.st_gid != old->st_gid)
            (void)::fchown(fd, old->st_uid, old->st_gid);
        // After the owner: a change of owner clears the set-user-ID bit.
        (void)::fchmod(fd, old->st_mode & 07777);
        const bool attributes_kept = copy_extended_attributes(target, fd);
        if (!attributes_kept || ::fstat(fd, &now) != 0 || now.st_uid != old->st_uid
            || now.st_gid != old->st_gid || (now.st_mode & 07777) != (old->st_mode & 07777))
            return fall_back();
    }

    if (!write_at(fd, bytes.constData(), size_t(bytes.size()), 0)
        || (flush == Flush::to_disk && ::fsync(fd) != 0))
        return give_up(errno);
    if (!file.close()) {
        const int error = errno;
        ::unlink(temp.constData());
        return { false, failure(error, left_on_failure) };
    }
    if (::rename(temp.constData(), target.constData()) != 0) {
        const int error = errno;
        ::unlink(temp.constData());
        // A sticky folder lets only the owner replace a file.
        if (old && (error == EPERM || error == EACCES))
            return { true, std::nullopt };
        return { false, failure(error, left_on_failure) };
    }
    // After the rename, which moves the file's change time.
    struct stat done
    {
    };
    if (written && ::fstat(lock.get(), &done) == 0)
        *written = stamp_of(done);
    if (flush == Flush::to_disk) {
        if (const int error = flush_folder(folder))
            return { false, failure(error, WriteLeft::new_text_unflushed) };
    }
    return {};
}

// Writes over the file itself, so that its inode, links, owner and everything
// else about it stay. The part beyond the old end goes first: should the disk
// be full, the file is cut back to its old length and still holds the old
// text. What follows overwrites blocks the file already has.
std::optional<WriteFailure> overwrite_in_place(const QByteArray &target, const QByteArray &bytes,
    Flush flush, const FileStamp *expected, FileStamp *written)
{
    // The end of the chain of links: should a link have taken its name since,
    // the write fails rather than follow it.
    Descriptor file(
        ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW));
    if (file.get() < 0)
        return failure(errno, WriteLeft::old_text_kept);
    struct stat st
    {
    };
    if (::fstat(file.get(), &st) != 0)
        return failure(errno, WriteLeft::old_text_kept);
    if (!S_ISREG(st.st_mode))
        return not_regular(st);
    if (expected && !stamp_of(st).same_file(*expected))
        return WriteFailure { moved_name_reason, WriteLeft::nothing_written };
    if (planted_file(target, st))
        return WriteFailure { planted_file_reason, WriteLeft::nothing_written };

    const off_t old_size = st.st_size;
    const off_t new_size = off_t(bytes.size());
    if (new_size > old_size) {
#ifdef __linux__
        // Takes the room without changing the length, where the file system can.
        if (::fallocate(file.get(), FALLOC_FL_KEEP_SIZE, old_size, new_size - old_size) != 0
            && errno != EOPNOTSUPP && errno != ENOSYS)
            return failure(errno, WriteLeft::old_text_kept);
#endif
        if (!write_at(
                file.get(), bytes.constData() + old_size, size_t(new_size - old_size), old_size)) {
            const int error = errno;
            const bool cut_back = ::ftruncate(file.get(), old_size) == 0;
            return failure(error, cut_back ? WriteLeft::old_text_kept : WriteLeft::part_written);
        }
    }
    if (!write_at(file.get(), bytes.constData(), size_t(std::min(old_size, new_size)), 0))
        return failure(errno, WriteLeft::part_written);
    if (new_size < old_size && ::ftruncate(file.get(), new_size) != 0)
        return failure(errno, WriteLeft::part_written);
    if (flush == Flush::to_disk && ::fsync(file.get()) != 0)
        return failure(errno, WriteLeft::part_written);
    struct stat done
    {
    };
    if (written && ::fstat(file.get(), &done) == 0)
        *written = stamp_of(done);
    if (!file.close())
        return failure(errno, WriteLeft::part_written);
    return std::nullopt;
}

FileKind kind_of(const struct stat &st)
{
    switch (st.st_mode & S_IFMT) {
    case S_IFREG:
        return FileKind::regular;
    case S_IFDIR:
        return FileKind::folder;
    case S_IFIFO:
        return FileKind::named_pipe;
    case S_IFSOCK:
        return FileKind::socket;
    case S_IFCHR:
    case S_IFBLK:
        return FileKind::device;
    default:
        return FileKind::other;
    }
}

} // namespace

std::optional<WriteFailure> write_whole_file(
    const QString &path, const QByteArray &bytes, Flush flush, WriteTarget *checks)
{
    WriteFailure refused;
    const bool replace_name = checks && checks->replace_name;
    const std::optional<QByteArray> target = replace_name
        ? std::optional<QByteArray>(QFile::encodeName(path))
        : follow_links(QFile::encodeName(path), refused);
    if (!target)
        return refused;
    const FileStamp *expected = checks && checks->expected ? &*checks->expected : nullptr;
    FileStamp *written = checks ? &checks->written : nullptr;

    struct stat old
    {
    };
    const bool exists = ::lstat(target->constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno, WriteLeft::nothing_written);
    if (expected && (!exists || !stamp_of(old).same_file(*expected)))
        return WriteFailure { moved_name_reason, WriteLeft::nothing_written };
    if (exists && planted_file(*target, old))
        return WriteFailure { planted_file_reason, WriteLeft::nothing_written };
    if (replace_name) {
        // Whatever stands at the name goes, without a look at what it is or
        // where it leads: a new file takes its place.
        remove_dead_temporaries(folder_of(*target), name_of(*target));
        return replace(*target, bytes, nullptr, flush, written).failure;
    }
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return not_regular(old);
        // A page the user may not write stays protected, even where the folder
        // would allow replacing it.
        if (::access(target->constData(), W_OK) != 0)
            return failure(errno, WriteLeft::old_text_kept);
    }
    remove_dead_temporaries(folder_of(*target), name_of(*target));
    if (!exists || old.st_nlink == 1) {
        Replacement replaced = replace(*target, bytes, exists ? &old : nullptr, flush, written);
        if (!replaced.fall_back)
            return replaced.failure;
    }
    return overwrite_in_place(*target, bytes, flush, expected, written);
}

qint64 read_up_to(int fd, char *data, qint64 size)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size_t(size - done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        if (got == 0)
            break;
        done += got;
    }
    return done;
}

ReadResult read_regular_file(const QString &path, qint64 max_size)
{
    const QByteArray name = QFile::encodeName(path);
    ReadResult result;
    const auto refused = [&result](int error) {
        result.error = error;
        return result;
    };
    const auto not_regular = [&result](const struct stat &st) {
        result.kind = kind_of(st);
        return result;
    };
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0)
        return refused(errno);
    if (!S_ISREG(st.st_mode))
        return not_regular(st);
    // Non-blocking, in case something else has taken the name since.
    Descriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        return refused(errno);
    if (!S_ISREG(st.st_mode))
        return not_regular(st);
    result.size = st.st_size;
    if (st.st_size > max_size) {
        result.failure = ReadFailure::too_large;
        return result;
    }
    try {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        advise_huge_pages(bytes.data(), st.st_size);
        const qint64 got = read_up_to(file.get(), bytes.data(), st.st_size);
        // Anything beyond the size shows a file that grew, or one whose size
        // tells nothing of its content, as under /proc: that may never end.
        // Some of those take only reads of whole 8-byte entries.
        char beyond[4096];
        const qint64 more = got == st.st_size ? read_up_to(file.get(), beyond, sizeof beyond) : 0;
        struct stat now
        {
        };
        if (got < 0 || more < 0 || ::fstat(file.get(), &now) != 0)
            return refused(errno);
        if (now.st_size != st.st_size || now.st_mtim.tv_sec != st.st_mtim.tv_sec
            || now.st_mtim.tv_nsec != st.st_mtim.tv_nsec)
            result.failure = ReadFailure::changed;
        else if (got != st.st_size || more > 0)
            result.failure = ReadFailure::wrong_size;
        else {
            result.bytes = std::move(bytes);
            result.stamp = stamp_of(now);
        }
    } catch (const std::bad_alloc &) {
        result.failure = ReadFailure::out_of_memory;
    }
    return result;
}

BytesPrint print_of_bytes(QByteArrayView bytes)
{
    // Two seeds: one hash alone leaves a collision too likely across the
    // many saves of a long session.
    return { qint64(bytes.size()), quint64(qHash(bytes, 0x9e3779b97f4a7c15u)),
        quint64(qHash(bytes, 0x632be59bd9b4e019u)) };
}

std::optional<FileStamp> stamp_at(const QString &path, int &error)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        error = errno;
        return std::nullopt;
    }
    return stamp_of(st);
}

void ignore_file_size_signal() { std::signal(SIGXFSZ, SIG_IGN); }

} // namespace pagewright
