#include "files/recovery_copy.h"

#include "files/descriptor.h"
#include "files/file_io.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QUrl>
#include <QtEndian>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pagewright {

namespace {

const QByteArray magic = QByteArrayLiteral("Pagewright recovery copy");
const QByteArray format_version = QByteArrayLiteral("1");
const QString copy_suffix = QStringLiteral(".copy");
const QString lock_suffix = QStringLiteral(".lock");
const QString temp_suffix = QStringLiteral(".tmp");

QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// False with errno set when not every byte could be written.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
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
    }
    return true;
}

// Streams the code units as little-endian bytes without a second copy of
// the text where the machine's own order already is little-endian.
bool write_units(int fd, QStringView text)
{
    if constexpr (Q_BYTE_ORDER == Q_LITTLE_ENDIAN) {
        return write_all(fd, reinterpret_cast<const char *>(text.utf16()),
            size_t(text.size()) * sizeof(char16_t));
    } else {
        char16_t chunk[32768];
        for (qsizetype done = 0; done < text.size();) {
            const qsizetype n = std::min<qsizetype>(text.size() - done, std::size(chunk));
            qToLittleEndian<char16_t>(text.utf16() + done, n, chunk);
            if (!write_all(fd, reinterpret_cast<const char *>(chunk), size_t(n) * sizeof(char16_t)))
                return false;
            done += n;
        }
        return true;
    }
}

// Makes each missing folder of `path` with mode 0700, as the XDG base
// directories ask of the state folder itself.
bool make_private_folders(const QString &path, int &error)
{
    const QString clean = QDir::cleanPath(path);
    qsizetype from = clean.startsWith(u'/') ? 1 : 0;
    for (;;) {
        const qsizetype slash = clean.indexOf(u'/', from);
        const QString part = slash < 0 ? clean : clean.left(slash);
        if (::mkdir(native(part).constData(), 0700) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
        if (slash < 0)
            break;
        from = slash + 1;
    }
    return true;
}

// True when `fd` is still the file `name` in the folder: whoever deletes a
// lock file holds its lock first, so a lock taken on a file deleted meanwhile
// is worth nothing.
bool still_at(int fd, int folder, const QByteArray &name)
{
    struct stat by_fd
    {
    };
    struct stat by_name
    {
    };
    return ::fstat(fd, &by_fd) == 0
        && ::fstatat(folder, name.constData(), &by_name, AT_SYMLINK_NOFOLLOW) == 0
        && by_fd.st_dev == by_name.st_dev && by_fd.st_ino == by_name.st_ino;
}

// A header holds a few short fields and a path, which the system keeps under
// 4 KiB; far more than that is not a header of ours.
constexpr qint64 usual_header_bytes = 64 * 1024;
constexpr qint64 most_header_bytes = 1024 * 1024;
// The largest copy read back: the text of a page far larger than any the
// editor is meant for.
constexpr qint64 most_copy_bytes = qint64(4) << 30;

// The copy file `name` in the folder, opened only when it is a regular file
// of this user's: never through a link, and never a pipe or a device, whose
// opening or reading could wait for ever or never end.
int open_copy_file(int folder, const QByteArray &name, struct stat &st)
{
    const int fd = ::openat(
        folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The first bytes of the open copy, up to its header's end where it can be
// found within the bound.
std::optional<RecoveryHeader> read_header(int fd, qint64 file_size)
{
    QByteArray bytes;
    for (const qint64 bound : { usual_header_bytes, most_header_bytes }) {
        const qint64 want = std::min(file_size, bound);
        if (want <= bytes.size())
            break;
        const qsizetype had = bytes.size();
        bytes.resize(qsizetype(want));
        const qint64 got = read_up_to(fd, bytes.data() + had, want - had);
        if (got < 0)
            return std::nullopt;
        bytes.truncate(had + qsizetype(got));
        if (bytes.contains("\n\n"))
            return decode_recovery_header(bytes, file_size);
        if (got < want - had)
            break;
    }
    return std::nullopt;
}

} // namespace

// The recovery folder, opened once it has been found fit to hold the user's
// pages: a real folder, the user's own, that no one else may write.
struct RecoveryFolderHandle
{
    QString path;
    int fd = -1;

    RecoveryFolderHandle(QString p, int f)
        : path(std::move(p))
        , fd(f)
    {
    }
    ~RecoveryFolderHandle() { ::close(fd); }
    RecoveryFolderHandle(const RecoveryFolderHandle &) = delete;
    RecoveryFolderHandle &operator=(const RecoveryFolderHandle &) = delete;
};

namespace {

// The folder at `path`, made with mode 0700 if it is missing, and tightened
// to 0700 when it is the user's own and others may read it. A link, anything
// but a folder, another user's folder, or one that others may write is
// refused: files planted there could steer what the program reads and
// writes. Nothing, with `reason` set, and `unsafe` when refused on those
// grounds rather than for a system error.
std::shared_ptr<const RecoveryFolderHandle> open_folder(
    const QString &path, QString *reason, bool *unsafe)
{
    *unsafe = false;
    const QString clean = QDir::cleanPath(path);
    const QByteArray name = native(clean);
    int error = 0;
    const qsizetype slash = clean.lastIndexOf(u'/');
    if (slash > 0 && !make_private_folders(clean.left(slash), error)) {
        *reason = os_reason(error);
        return nullptr;
    }
    if (::mkdir(name.constData(), 0700) != 0 && errno != EEXIST) {
        *reason = os_reason(errno);
        return nullptr;
    }
    const auto refuse = [&](const QString &why) {
        *unsafe = true;
        *reason = why
            + QStringLiteral(" Pagewright keeps copies of pages only in a real folder of your "
                             "own that no one else may write in.");
        return nullptr;
    };
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) == 0 && S_ISLNK(st.st_mode))
        return refuse(QStringLiteral("It is a symbolic link."));
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOTDIR || errno == ELOOP)
            return refuse(QStringLiteral("It is not a folder."));
        *reason = os_reason(errno);
        return nullptr;
    }
    auto folder = std::make_shared<const RecoveryFolderHandle>(clean, fd);
    if (::fstat(fd, &st) != 0) {
        *reason = os_reason(errno);
        return nullptr;
    }
    if (st.st_uid != ::geteuid())
        return refuse(QStringLiteral("It belongs to another user."));
    if (st.st_mode & (S_IWGRP | S_IWOTH))
        return refuse(QStringLiteral("Other users may write in it (mode %1).")
                          .arg(st.st_mode & 07777, 4, 8, QLatin1Char('0')));
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0) {
        *reason = os_reason(errno);
        return nullptr;
    }
    return folder;
}

} // namespace

QString recovery_folder(const QString &state_home, const QString &home)
{
    const QString base = QDir::isAbsolutePath(state_home)
        ? state_home
        : QDir(home).filePath(QStringLiteral(".local/state"));
    return QDir::cleanPath(base + QStringLiteral("/pagewright"));
}

QString recovery_folder()
{
    return recovery_folder(qEnvironmentVariable("XDG_STATE_HOME"), QDir::homePath());
}

QByteArray recovery_header(
    const QDateTime &written, const QString &saving_to, qsizetype units, TextSize size)
{
    QByteArray header = magic + '\n';
    header += "version: " + format_version + '\n';
    header += "written: " + written.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    // The path's own bytes, percent-encoded: a file name may hold a line feed.
    if (!saving_to.isEmpty())
        header += "saving-to: " + QUrl::toPercentEncoding(native(saving_to)) + '\n';
    header += "characters: " + QByteArray::number(size.characters) + '\n';
    header += "lines: " + QByteArray::number(size.lines) + '\n';
    header += "units: " + QByteArray::number(units) + '\n';
    header += '\n';
    return header;
}

QByteArray encode_recovery_copy(const RecoveryCopy &copy)
{
    QByteArray bytes
        = recovery_header(copy.written, copy.saving_to, copy.text.size(), text_size(copy.text));
    const qsizetype start = bytes.size();
    bytes.resize(start + copy.text.size() * 2);
    qToLittleEndian<char16_t>(copy.text.utf16(), copy.text.size(), bytes.data() + start);
    return bytes;
}

namespace {

// A count of nothing but decimal digits that fits, and no larger than `most`.
std::optional<qint64> count_in(const QByteArray &field, qint64 most)
{
    if (field.isEmpty())
        return std::nullopt;
    qint64 n = 0;
    for (const char c : field) {
        const int digit = c - '0';
        // Checked before it grows, so that no count can overflow.
        if (digit < 0 || digit > 9 || n > most / 10 || n * 10 > most - digit)
            return std::nullopt;
        n = n * 10 + digit;
    }
    return n;
}

} // namespace

std::optional<RecoveryHeader> decode_recovery_header(QByteArrayView bytes, qint64 file_size)
{
    const qsizetype end = bytes.indexOf(QByteArrayView("\n\n"));
    if (end < 0 || file_size < end + 2)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.first(end).toByteArray().split('\n');
    if (lines.isEmpty() || lines.first() != magic)
        return std::nullopt;
    std::map<QByteArray, QByteArray> fields;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(": ");
        if (colon < 0)
            return std::nullopt;
        fields[lines[i].left(colon)] = lines[i].mid(colon + 2);
    }
    if (fields[QByteArrayLiteral("version")] != format_version)
        return std::nullopt;

    RecoveryHeader header;
    header.text_start = end + 2;
    header.written = QDateTime::fromString(
        QString::fromLatin1(fields[QByteArrayLiteral("written")]), Qt::ISODateWithMs);
    if (!header.written.isValid())
        return std::nullopt;
    if (const auto path = fields.find(QByteArrayLiteral("saving-to")); path != fields.end())
        header.saving_to = QFile::decodeName(QByteArray::fromPercentEncoding(path->second));

    // Measured against what the file holds before anything is multiplied: a
    // length of any size may stand in a damaged header. A copy cut short, or
    // with bytes beyond its text, is not the text that was kept.
    const qint64 room = (file_size - header.text_start) / 2;
    const std::optional<qint64> units = count_in(fields[QByteArrayLiteral("units")], room);
    if (!units || file_size - header.text_start != *units * 2)
        return std::nullopt;
    header.units = qsizetype(*units);
    const auto characters = fields.find(QByteArrayLiteral("characters"));
    const auto line_count = fields.find(QByteArrayLiteral("lines"));
    if (characters != fields.end() && line_count != fields.end()) {
        const std::optional<qint64> c = count_in(characters->second, *units);
        const std::optional<qint64> l = count_in(line_count->second, *units);
        if (!c || !l)
            return std::nullopt;
        header.size = TextSize { qsizetype(*c), qsizetype(*l) };
    }
    return header;
}

std::optional<RecoveryCopy> decode_recovery_copy(QByteArrayView bytes)
{
    const std::optional<RecoveryHeader> header = decode_recovery_header(bytes, bytes.size());
    if (!header)
        return std::nullopt;
    RecoveryCopy copy;
    copy.written = header->written;
    copy.saving_to = header->saving_to;
    copy.text.resize(header->units);
    qFromLittleEndian<char16_t>(bytes.data() + header->text_start, header->units, copy.text.data());
    return copy;
}

TextSize text_size(QStringView text)
{
    TextSize size;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\n') {
            ++size.lines;
            continue;
        }
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        ++size.characters;
    }
    return size;
}

namespace {

QString counted(qsizetype n, const QString &one, const QString &many)
{
    return QStringLiteral("%1 %2").arg(n).arg(n == 1 ? one : many);
}

} // namespace

namespace {

// How a code unit of a path is shown, when not as itself: anything that
// would break the line, move the text around or hide among other letters.
QString escape_of(char16_t c)
{
    switch (c) {
    case u'\n':
        return QStringLiteral("\\n");
    case u'\r':
        return QStringLiteral("\\r");
    case u'\t':
        return QStringLiteral("\\t");
    case u'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    const bool direction = (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069)
        || c == 0x200E || c == 0x200F || c == 0x061C;
    const auto hex = [c](int digits) {
        return QString::number(uint(c), 16).toUpper().rightJustified(digits, u'0');
    };
    if (c < 0x20 || (c >= 0x7F && c <= 0x9F))
        return QStringLiteral("\\x") + hex(2);
    if (direction || c == 0x2028 || c == 0x2029 || c == 0xFEFF)
        return QStringLiteral("\\u") + hex(4);
    return QString();
}

} // namespace

QString one_line_path(const QString &path, qsizetype most)
{
    // Each piece is one character as shown: a surrogate pair, or an escape.
    std::vector<QString> pieces;
    pieces.reserve(size_t(path.size()));
    for (qsizetype i = 0; i < path.size(); ++i) {
        const char16_t c = path[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < path.size() && path[i + 1].isLowSurrogate()) {
            pieces.push_back(path.mid(i, 2));
            ++i;
            continue;
        }
        const QString escaped = escape_of(c);
        pieces.push_back(escaped.isEmpty() ? QString(QChar(c)) : escaped);
    }
    qsizetype total = 0;
    for (const QString &piece : pieces)
        total += piece.size();
    if (total <= most) {
        QString shown;
        for (const QString &piece : pieces)
            shown += piece;
        return shown;
    }
    // Both ends of a path tell the most: where it lies, and the file's name.
    const qsizetype half = std::max<qsizetype>(most / 2 - 1, 1);
    QString head;
    size_t front = 0;
    while (front < pieces.size() && head.size() + pieces[front].size() <= half)
        head += pieces[front++];
    QString tail;
    size_t back = pieces.size();
    while (back > front && tail.size() + pieces[back - 1].size() <= half)
        tail.prepend(pieces[--back]);
    return head + QChar(0x2026) + tail;
}

QString restore_question(qsizetype count)
{
    if (count == 1)
        return QStringLiteral("Pagewright stopped without closing and left a copy of a page that "
                              "was not saved.\n\nRestore puts the copy into the editor; Discard "
                              "deletes it. Closing this question keeps it for the next start.");
    return QStringLiteral("Pagewright stopped without closing and left %1 copies of pages that "
                          "were not saved, listed newest first.\n\nRestore puts the chosen copy "
                          "into the editor; Discard deletes the chosen copy, Discard All deletes "
                          "every copy listed. Copies neither restored nor deleted are offered "
                          "again at the next start.")
        .arg(count);
}

QString copy_entry(const CopySummary &copy)
{
    QString entry
        = QStringLiteral("%1: %2 on %3")
              .arg(copy.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  counted(copy.size.characters, QStringLiteral("character"),
                      QStringLiteral("characters")),
                  counted(copy.size.lines, QStringLiteral("line"), QStringLiteral("lines")));
    if (!copy.saving_to.isEmpty())
        entry += QStringLiteral(", a save to %1 that did not finish")
                     .arg(one_line_path(QDir::toNativeSeparators(copy.saving_to)));
    return entry;
}

QString close_question()
{
    return QStringLiteral("The page has changes that are not saved. Save them before closing?");
}

QString copy_failure_warning(const QString &folder, const QString &reason)
{
    return QStringLiteral("Copies of the unsaved page cannot be kept in %1:\n%2\n\nEditing goes "
                          "on as before, but should Pagewright stop without closing, what was not "
                          "saved is lost. This warning is not shown again.")
        .arg(one_line_path(QDir::toNativeSeparators(folder)), reason);
}

CopySlot::CopySlot(std::shared_ptr<const RecoveryFolderHandle> folder, QString id, int lock_fd)
    : folder_(std::move(folder))
    , id_(std::move(id))
    , lock_fd_(lock_fd)
{
}

CopySlot::CopySlot(CopySlot &&other) noexcept
    : folder_(std::move(other.folder_))
    , id_(std::move(other.id_))
    , lock_fd_(std::exchange(other.lock_fd_, -1))
{
}

CopySlot &CopySlot::operator=(CopySlot &&other) noexcept
{
    if (this != &other) {
        if (lock_fd_ >= 0)
            ::close(lock_fd_);
        folder_ = std::move(other.folder_);
        id_ = std::move(other.id_);
        lock_fd_ = std::exchange(other.lock_fd_, -1);
    }
    return *this;
}

CopySlot::~CopySlot()
{
    if (lock_fd_ >= 0)
        ::close(lock_fd_);
}

QByteArray CopySlot::name(const QString &suffix) const { return native(id_ + suffix); }

std::optional<CopySlot> CopySlot::create(const QString &folder, QString *reason)
{
    bool unsafe = false;
    const std::shared_ptr<const RecoveryFolderHandle> opened = open_folder(folder, reason, &unsafe);
    if (!opened)
        return std::nullopt;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString id
            = QStringLiteral("%1-%2")
                  .arg(::getpid())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QByteArray lock = native(id + lock_suffix);
        const int fd = ::openat(
            opened->fd, lock.constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *reason = os_reason(errno);
            return std::nullopt;
        }
        // A program starting at the same moment may be tidying away what it
        // takes for a lock file left behind; then try another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_at(fd, opened->fd, lock)) {
            ::close(fd);
            continue;
        }
        return CopySlot(opened, id, fd);
    }
    *reason = os_reason(EEXIST);
    return std::nullopt;
}

std::optional<CopySlot> CopySlot::take(
    const std::shared_ptr<const RecoveryFolderHandle> &folder, const QString &id)
{
    const QByteArray lock = native(id + lock_suffix);
    // Made inside the folder if missing, never through a link to elsewhere;
    // a pipe under the name must not hold the start up either.
    const int fd = ::openat(folder->fd, lock.constData(),
        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || ::flock(fd, LOCK_EX | LOCK_NB) != 0
        || !still_at(fd, folder->fd, lock)) {
        ::close(fd);
        return std::nullopt;
    }
    return CopySlot(folder, id, fd);
}

QString CopySlot::copy_path() const { return folder_->path + u'/' + id_ + copy_suffix; }

std::optional<RecoveryCopy> CopySlot::read() const
{
    struct stat st
    {
    };
    const Descriptor file(open_copy_file(folder_->fd, name(copy_suffix), st));
    if (file.get() < 0 || st.st_size > most_copy_bytes)
        return std::nullopt;
    try {
        QByteArray bytes(qsizetype(st.st_size), Qt::Uninitialized);
        if (read_up_to(file.get(), bytes.data(), st.st_size) != st.st_size)
            return std::nullopt;
        return decode_recovery_copy(bytes);
    } catch (const std::bad_alloc &) {
        return std::nullopt;
    }
}

std::optional<QString> CopySlot::write(
    QStringView text, const QDateTime &written, const QString &saving_to) const
{
    const QByteArray header = recovery_header(written, saving_to, text.size(), text_size(text));
    const QByteArray copy = name(copy_suffix);
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = copy + '.' + QByteArray::number(QRandomGenerator::global()->generate(), 36)
            + native(temp_suffix);
        fd = ::openat(folder_->fd, temp.constData(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0)
        return os_reason(errno);
    // Exactly 0600 whatever the umask: the copy is the user's own page.
    bool ok = ::fchmod(fd, 0600) == 0 && write_all(fd, header.constData(), size_t(header.size()))
        && write_units(fd, text) && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && ::renameat(folder_->fd, temp.constData(), folder_->fd, copy.constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlinkat(folder_->fd, temp.constData(), 0);
        return os_reason(error);
    }
    ::fsync(folder_->fd);
    return std::nullopt;
}

void CopySlot::remove_copy() const { ::unlinkat(folder_->fd, name(copy_suffix).constData(), 0); }

void CopySlot::remove()
{
    if (lock_fd_ < 0)
        return;
    // The copy first: a lock file without a copy is tidied away by the next
    // start, a copy without its lock file would look abandoned.
    remove_copy();
    ::unlinkat(folder_->fd, name(lock_suffix).constData(), 0);
    ::close(std::exchange(lock_fd_, -1));
}

std::vector<AbandonedCopy> take_abandoned_copies(const QString &folder, QString *refused)
{
    std::vector<AbandonedCopy> found;
    QString reason;
    bool unsafe = false;
    const std::shared_ptr<const RecoveryFolderHandle> opened
        = open_folder(folder, &reason, &unsafe);
    if (!opened) {
        if (unsafe && refused)
            *refused = reason;
        return found;
    }

    // One listing for the whole folder: every slot that has left anything
    // behind, whatever its files, with its unfinished temporary files.
    std::map<QString, QList<QByteArray>> left_behind;
    {
        const int listing_fd = ::openat(opened->fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        DIR *listing = listing_fd < 0 ? nullptr : ::fdopendir(listing_fd);
        if (!listing) {
            if (listing_fd >= 0)
                ::close(listing_fd);
            return found;
        }
        while (const dirent *entry = ::readdir(listing)) {
            const QByteArray raw(entry->d_name);
            const QString name = QFile::decodeName(raw);
            const qsizetype dot = name.indexOf(u'.');
            if (dot <= 0)
                continue;
            const QString id = name.left(dot);
            if (name.endsWith(temp_suffix) && name.startsWith(id + copy_suffix + u'.'))
                left_behind[id].append(raw);
            else if (name == id + copy_suffix || name == id + lock_suffix)
                left_behind[id];
        }
        ::closedir(listing);
    }

    for (const auto &[id, temps] : left_behind) {
        errno = 0;
        std::optional<CopySlot> taken = CopySlot::take(opened, id);
        // Each copy offered holds its lock open; past the process's limit of
        // open files, the rest wait for a later start.
        if (!taken && (errno == EMFILE || errno == ENFILE))
            break;
        if (!taken)
            continue; // its program runs, or another start is offering it
        CopySlot &slot = *taken;
        for (const QByteArray &temp : temps)
            ::unlinkat(opened->fd, temp.constData(), 0);
        struct stat st
        {
        };
        const QByteArray copy_name = native(id + copy_suffix);
        if (::fstatat(opened->fd, copy_name.constData(), &st, AT_SYMLINK_NOFOLLOW) != 0
            && errno == ENOENT) {
            slot.remove();
            continue;
        }
        // Only the header is read here; the text waits until it is restored.
        const Descriptor file(open_copy_file(opened->fd, copy_name, st));
        if (file.get() < 0)
            continue;
        const std::optional<RecoveryHeader> header = read_header(file.get(), st.st_size);
        if (!header)
            continue;
        CopySummary summary { header->written, {}, header->saving_to };
        if (header->size) {
            summary.size = *header->size;
        } else {
            const std::optional<RecoveryCopy> whole = slot.read();
            if (!whole)
                continue;
            summary.size = text_size(whole->text);
        }
        found.push_back({ std::move(slot), std::move(summary) });
    }
    std::stable_sort(
        found.begin(), found.end(), [](const AbandonedCopy &a, const AbandonedCopy &b) {
            return a.summary.written > b.summary.written;
        });
    return found;
}

} // namespace pagewright
