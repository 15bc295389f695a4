#include "files/recovery_copy.h"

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
    struct stat st
    {
    };
    if (::stat(native(clean).constData(), &st) != 0) {
        error = errno;
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
        return false;
    }
    return true;
}

void flush_folder(const QString &folder)
{
    const int fd = ::open(native(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

// True when `fd` is still the file at `path`: whoever deletes a lock file
// holds its lock first, so a lock taken on a file deleted meanwhile is worth
// nothing.
bool still_at(int fd, const QString &path)
{
    struct stat by_fd
    {
    };
    struct stat by_path
    {
    };
    return ::fstat(fd, &by_fd) == 0 && ::stat(native(path).constData(), &by_path) == 0
        && by_fd.st_dev == by_path.st_dev && by_fd.st_ino == by_path.st_ino;
}

std::optional<QByteArray> read_whole(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    return bytes;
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

QByteArray recovery_header(const QDateTime &written, const QString &saving_to, qsizetype units)
{
    QByteArray header = magic + '\n';
    header += "version: " + format_version + '\n';
    header += "written: " + written.toUTC().toString(Qt::ISODateWithMs).toLatin1() + '\n';
    // The path's own bytes, percent-encoded: a file name may hold a line feed.
    if (!saving_to.isEmpty())
        header += "saving-to: " + QUrl::toPercentEncoding(native(saving_to)) + '\n';
    header += "units: " + QByteArray::number(units) + '\n';
    header += '\n';
    return header;
}

QByteArray encode_recovery_copy(const RecoveryCopy &copy)
{
    QByteArray bytes = recovery_header(copy.written, copy.saving_to, copy.text.size());
    const qsizetype start = bytes.size();
    bytes.resize(start + copy.text.size() * 2);
    qToLittleEndian<char16_t>(copy.text.utf16(), copy.text.size(), bytes.data() + start);
    return bytes;
}

std::optional<RecoveryCopy> decode_recovery_copy(const QByteArray &bytes)
{
    const qsizetype end = bytes.indexOf("\n\n");
    if (end < 0)
        return std::nullopt;
    const QList<QByteArray> lines = bytes.left(end).split('\n');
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

    RecoveryCopy copy;
    copy.written = QDateTime::fromString(
        QString::fromLatin1(fields[QByteArrayLiteral("written")]), Qt::ISODateWithMs);
    if (!copy.written.isValid())
        return std::nullopt;
    if (const auto path = fields.find(QByteArrayLiteral("saving-to")); path != fields.end())
        copy.saving_to = QFile::decodeName(QByteArray::fromPercentEncoding(path->second));

    bool ok = false;
    const qsizetype units = fields[QByteArrayLiteral("units")].toLongLong(&ok);
    const qsizetype body = end + 2;
    // A copy cut short, or with bytes beyond its text, is not the text that was kept.
    if (!ok || units < 0 || bytes.size() - body != units * 2)
        return std::nullopt;
    copy.text.resize(units);
    qFromLittleEndian<char16_t>(bytes.constData() + body, units, copy.text.data());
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

QString restore_question(const RecoveryCopy &copy)
{
    const TextSize size = text_size(copy.text);
    QString message
        = QStringLiteral("Pagewright stopped without closing and left a copy of a page that was "
                         "not saved. The copy was last written on %1 and holds %2 on %3.")
              .arg(copy.written.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                  counted(
                      size.characters, QStringLiteral("character"), QStringLiteral("characters")),
                  counted(size.lines, QStringLiteral("line"), QStringLiteral("lines")));
    if (!copy.saving_to.isEmpty())
        message += QStringLiteral("\n\nA save to %1 had begun and did not finish.")
                       .arg(QDir::toNativeSeparators(copy.saving_to));
    message += QStringLiteral("\n\nRestore puts the copy into the editor; Discard deletes it.");
    return message;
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
        .arg(QDir::toNativeSeparators(folder), reason);
}

CopySlot::CopySlot(QString folder, QString id, int lock_fd)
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

std::optional<CopySlot> CopySlot::create(const QString &folder, QString *reason)
{
    int error = 0;
    if (!make_private_folders(folder, error)) {
        *reason = os_reason(error);
        return std::nullopt;
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString id
            = QStringLiteral("%1-%2")
                  .arg(::getpid())
                  .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
        const QString path = folder + u'/' + id + lock_suffix;
        const int fd
            = ::open(native(path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            *reason = os_reason(errno);
            return std::nullopt;
        }
        // A program starting at the same moment may be tidying away what it
        // takes for a lock file left behind; then try another name.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_at(fd, path)) {
            ::close(fd);
            continue;
        }
        return CopySlot(folder, id, fd);
    }
    *reason = os_reason(EEXIST);
    return std::nullopt;
}

std::optional<CopySlot> CopySlot::take(const QString &folder, const QString &id)
{
    const QString path = folder + u'/' + id + lock_suffix;
    const int fd = ::open(native(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return std::nullopt;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !still_at(fd, path)) {
        ::close(fd);
        return std::nullopt;
    }
    return CopySlot(folder, id, fd);
}

QString CopySlot::copy_path() const { return folder_ + u'/' + id_ + copy_suffix; }

std::optional<QString> CopySlot::write(
    QStringView text, const QDateTime &written, const QString &saving_to) const
{
    const QByteArray header = recovery_header(written, saving_to, text.size());
    QByteArray temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = native(copy_path() + u'.'
            + QString::number(QRandomGenerator::global()->generate(), 36) + temp_suffix);
        fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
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
    if (ok && ::rename(temp.constData(), native(copy_path()).constData()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return os_reason(error);
    }
    flush_folder(folder_);
    return std::nullopt;
}

void CopySlot::remove_copy() const { ::unlink(native(copy_path()).constData()); }

void CopySlot::remove()
{
    if (lock_fd_ < 0)
        return;
    // The copy first: a lock file without a copy is tidied away by the next
    // start, a copy without its lock file would look abandoned.
    remove_copy();
    ::unlink(native(folder_ + u'/' + id_ + lock_suffix).constData());
    ::close(std::exchange(lock_fd_, -1));
}

std::vector<AbandonedCopy> take_abandoned_copies(const QString &folder)
{
    std::vector<AbandonedCopy> found;
    const QDir dir(folder);
    if (!dir.exists())
        return found;
    // Every slot that has left anything behind, whatever its files.
    QStringList ids;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        const qsizetype dot = name.indexOf(u'.');
        if (dot > 0
            && (name.endsWith(copy_suffix) || name.endsWith(lock_suffix)
                || name.endsWith(temp_suffix)))
            ids.append(name.left(dot));
    }
    ids.removeDuplicates();

    for (const QString &id : std::as_const(ids)) {
        std::optional<CopySlot> taken = CopySlot::take(folder, id);
        if (!taken)
            continue; // its program runs, or another start is offering it
        CopySlot &slot = *taken;
        for (const QString &temp :
            dir.entryList({ id + copy_suffix + QStringLiteral(".*") + temp_suffix },
                QDir::Files | QDir::Hidden | QDir::System))
            ::unlink(native(dir.filePath(temp)).constData());
        if (!QFileInfo::exists(slot.copy_path())) {
            slot.remove();
            continue;
        }
        const std::optional<QByteArray> bytes = read_whole(slot.copy_path());
        std::optional<RecoveryCopy> copy;
        if (bytes)
            copy = decode_recovery_copy(*bytes);
        if (copy)
            found.push_back({ std::move(slot), std::move(*copy) });
    }
    std::stable_sort(
        found.begin(), found.end(), [](const AbandonedCopy &a, const AbandonedCopy &b) {
            return a.copy.written > b.copy.written;
        });
    return found;
}

} // namespace pagewright
