#include "files/page_on_disk.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <sys/stat.h>

namespace pagewright {

namespace {

QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// Where the link at `path` leads, as a canonical path, or as far as its
// chain goes when it ends at no file; empty when `path` is no link.
QString link_end_of(const QString &path)
{
    const QFileInfo info(path);
    if (!info.isSymLink())
        return QString();
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical;
    QString end = path;
    for (int hops = 0; hops < 40 && QFileInfo(end).isSymLink(); ++hops)
        end = QFileInfo(end).symLinkTarget();
    return end;
}

qint64 now_ns()
{
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Whether a change to the file could have kept the times in `identity`: one
// made less than a tick of the file system's clock from when it was taken.
// Two seconds cover the coarsest file systems in use (FAT).
bool too_soon_to_tell(const PageIdentity &identity)
{
    constexpr qint64 coarsest_tick_ns = qint64(2) * 1000000000;
    return identity.taken_ns - identity.stamp.modified_ns < coarsest_tick_ns;
}

} // namespace

PageIdentity identity_of(const QString &path, const FileStamp &stamp, const BytesPrint &print)
{
    return { true, stamp, print, link_end_of(path), now_ns() };
}

DiskLook look_at_page(const QString &path, const PageIdentity &recorded)
{
    DiskLook look;
    if (path.isEmpty() || !recorded.known)
        return look;
    const QByteArray name = QFile::encodeName(path);
    struct stat st
    {
    };
    if (::lstat(name.constData(), &st) != 0) {
        look.change = errno == ENOENT ? DiskChange::removed : DiskChange::unreadable;
        look.reason = os_reason(errno);
        return look;
    }
    // A link that was not there, or leads elsewhere than it did: the user
    // says whether it is to be followed.
    if (S_ISLNK(st.st_mode)) {
        const QString end = link_end_of(path);
        if (recorded.link_end.isEmpty() || end != recorded.link_end) {
            look.change = DiskChange::leads_elsewhere;
            look.where = end;
            look.by_link = true;
            return look;
        }
    }
    int error = 0;
    const std::optional<FileStamp> stamp = stamp_at(path, error);
    if (!stamp) {
        look.change = error == ENOENT ? DiskChange::removed : DiskChange::unreadable;
        look.reason = os_reason(error);
        return look;
    }
    if (*stamp == recorded.stamp && !too_soon_to_tell(recorded)) {
        look.now = recorded;
        return look;
    }
    // Another account's file renamed over the page is not the page changed:
    // what is written there may go to that account.
    if (!stamp->same_file(recorded.stamp) && stamp->owner != recorded.stamp.owner) {
        look.change = DiskChange::leads_elsewhere;
        look.where = QFileInfo(path).absoluteFilePath();
        return look;
    }
    if (!QFileInfo(path).isFile())
        look.not_a_file = true;
    ReadResult bytes = read_regular_file(path, largest_page_size);
    // The same bytes, under new times or a new inode: nothing to decode.
    if (bytes.bytes) {
        const BytesPrint print = print_of_bytes(*bytes.bytes);
        if (print == recorded.print) {
            look.now = identity_of(path, bytes.stamp, print);
            return look;
        }
    }
    PageRead read = page_from(path, std::move(bytes));
    if (!read.text) {
        // The file a save must then land on, should the user overwrite it.
        look.now.stamp = *stamp;
        look.change = read.warning ? DiskChange::unreadable : DiskChange::removed;
        look.reason = read.warning.value_or(QString());
        return look;
    }
    look.now = identity_of(path, read.stamp, read.print);
    look.change = DiskChange::changed;
    look.read = std::move(read);
    return look;
}

PageOnDisk::PageOnDisk(QObject *parent)
    : QObject(parent)
{
    // Another program's save comes in several steps; one look once they
    // have settled.
    settle_.setSingleShot(true);
    settle_.setInterval(100);
    const auto changed = [this] {
        watch();
        settle_.start(100);
    };
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, changed);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, changed);
    connect(&settle_, &QTimer::timeout, this, &PageOnDisk::touched);
}

void PageOnDisk::record(const QString &path, const PageIdentity &identity)
{
    recorded_.insert(path, identity);
    if (path == path_) {
        identity_ = identity;
        told_change_ = DiskChange::none;
        watch();
    }
}

void PageOnDisk::follow(const QString &path)
{
    if (path != path_) {
        const QStringList watched = watcher_.files() + watcher_.directories();
        if (!watched.isEmpty())
            watcher_.removePaths(watched);
    }
    path_ = path;
    identity_ = recorded_.value(path);
    told_change_ = DiskChange::none;
    watch();
}

// The file itself, for changes to its bytes, and its folder, for a file
// renamed over it, a link put in its place or its removal. A file replaced
// takes its watch with it, so the name is watched again after each change.
void PageOnDisk::watch()
{
    if (path_.isEmpty())
        return;
    const QFileInfo page(path_);
    if (!watcher_.files().contains(path_) && page.exists())
        watcher_.addPath(path_);
    const QString folder = page.absolutePath();
    if (!watcher_.directories().contains(folder))
        watcher_.addPath(folder);
}

bool PageOnDisk::told(const DiskLook &look) const
{
    return look.change == told_change_ && look.now.stamp == told_stamp_
        && look.where == told_where_;
}

void PageOnDisk::mark_told(const DiskLook &look)
{
    told_change_ = look.change;
    told_stamp_ = look.now.stamp;
    told_where_ = look.where;
}

void PageOnDisk::look_again_later() { settle_.start(500); }

} // namespace pagewright
