#include "files/file_io.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include <fcntl.h>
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

// Closes the descriptor it holds unless it was handed back with release().
class Descriptor
{
public:
    explicit Descriptor(int fd)
        : fd_(fd)
    {
    }
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;

    int get() const { return fd_; }
    // Closes now, so that a late error (on NFS, say) is seen; false with errno set.
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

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

// The name that a write to `path` lands on: `path` itself, or the end of its
// chain of symbolic links, which need not exist yet. Nothing, with `error`
// set, when the chain cannot be followed.
std::optional<QByteArray> follow_links(const QByteArray &path, int &error)
{
    QByteArray current = path;
    for (int hops = 0; hops <= 40; ++hops) {
        struct stat st
        {
        };
        if (::lstat(current.constData(), &st) != 0) {
            if (errno == ENOENT)
                return current;
            error = errno;
            return std::nullopt;
        }
        if (!S_ISLNK(st.st_mode))
            return current;
        QByteArray link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(current.constData(), link.data(), size_t(link.size()));
        if (length < 0) {
            error = errno;
            return std::nullopt;
        }
        link.truncate(length);
        current = link.startsWith('/') ? link : folder_of(current) + '/' + link;
    }
    error = ELOOP;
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

void flush_folder(const QByteArray &folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    // The text itself is on disk already; some file systems cannot flush a folder.
    ::fsync(fd);
    ::close(fd);
}

// The outcome of writing a complete new file beside the target and renaming it
// over the target.
struct Replacement
{
    bool fall_back = false; // the rename would change the file: write in place
    std::optional<WriteFailure> failure;
};

Replacement replace(const QByteArray &target, const QByteArray &bytes, const struct stat *old)
{
    const WriteLeft left_on_failure = old ? WriteLeft::old_text_kept : WriteLeft::nothing_written;
    const QByteArray folder = folder_of(target);
    // Hidden, and short enough for any name the target itself may have.
    const QByteArray stem = folder + "/." + name_of(target).left(200) + '.';
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = stem + QByteArray::number(QRandomGenerator::global()->generate(), 36) + ".tmp";
        // Created like any new file, so the umask and the folder's default
        // access list apply to a page that did not exist before.
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        if (old)
            return { true, std::nullopt };
        return { false, failure(errno, left_on_failure) };
    }
    Descriptor file(fd);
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

    if (!write_at(fd, bytes.constData(), size_t(bytes.size()), 0) || ::fsync(fd) != 0)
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
    flush_folder(folder);
    return {};
}

// Writes over the file itself, so that its inode, links, owner and everything
// else about it stay. The part beyond the old end goes first: should the disk
// be full, the file is cut back to its old length and still holds the old
// text. What follows overwrites blocks the file already has.
std::optional<WriteFailure> overwrite_in_place(const QByteArray &target, const QByteArray &bytes)
{
    Descriptor file(::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0)
        return failure(errno, WriteLeft::old_text_kept);
    struct stat st
    {
    };
    if (::fstat(file.get(), &st) != 0)
        return failure(errno, WriteLeft::old_text_kept);
    if (!S_ISREG(st.st_mode))
        return not_regular(st);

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
    if (::fsync(file.get()) != 0 || !file.close())
        return failure(errno, WriteLeft::part_written);
    return std::nullopt;
}

} // namespace

std::optional<WriteFailure> write_whole_file(const QString &path, const QByteArray &bytes)
{
    int error = 0;
    const std::optional<QByteArray> target = follow_links(QFile::encodeName(path), error);
    if (!target)
        return failure(error, WriteLeft::nothing_written);

    struct stat old
    {
    };
    const bool exists = ::lstat(target->constData(), &old) == 0;
    if (!exists && errno != ENOENT)
        return failure(errno, WriteLeft::nothing_written);
    if (exists) {
        if (!S_ISREG(old.st_mode))
            return not_regular(old);
        // A page the user may not write stays protected, even where the folder
        // would allow replacing it.
        if (::access(target->constData(), W_OK) != 0)
            return failure(errno, WriteLeft::old_text_kept);
    }
    if (!exists || old.st_nlink == 1) {
        Replacement replaced = replace(*target, bytes, exists ? &old : nullptr);
        if (!replaced.fall_back)
            return replaced.failure;
    }
    return overwrite_in_place(*target, bytes);
}

std::optional<QByteArray> read_regular_file(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::stat(name.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    // Non-blocking, in case something else has taken the name since.
    Descriptor file(::open(name.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::nullopt;
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
        if (got == 0)
            return bytes;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::nullopt;
        }
        bytes.append(buffer, got);
    }
}

} // namespace pagewright
