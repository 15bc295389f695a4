#pragma once

// The file behind the current page, as this program last read or wrote it,
// and whether another program has changed it since. Saves to the page ask
// this first, so that no other program's change is written over unseen and
// no save lands where the page's name has been made to lead since.

#include "files/file_io.h"
#include "files/page_opening.h"

#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>

namespace pagewright {

// What the page's file was when it was last read or written here.
struct PageIdentity
{
    bool known = false;
    FileStamp stamp;
    BytesPrint print;
    // Where the name led through symbolic links then, as a canonical path;
    // empty when the name was the file itself.
    QString link_end;
    // When this was taken, on the clock that file times follow, in
    // nanoseconds. A file changed within the same tick of its coarse clock
    // keeps its times, so the stamp alone does not tell of a change made
    // just before or after the identity was taken.
    qint64 taken_ns = 0;
};

// The identity of the file at `path` just read or written, as `stamp`, with
// bytes whose print is `print`.
PageIdentity identity_of(const QString &path, const FileStamp &stamp, const BytesPrint &print);

enum class DiskChange {
    none, // the same file with the same bytes
    changed, // other bytes, in the same file or one renamed over it
    removed, // nothing at the name any more
    unreadable, // something there that cannot be read as the page
    leads_elsewhere, // a link put at the name since, or another account's file
};

struct DiskLook
{
    DiskChange change = DiskChange::none;
    // What the name leads to now, when it leads to a file that was read;
    // with `none` it may differ from the recorded one in its times alone.
    // When the file there could not be read, its stamp alone.
    PageIdentity now;
    // The page as it reads now, when it `changed`.
    PageRead read;
    // Where the name leads now, when it leads elsewhere.
    QString where;
    bool by_link = false; // leads elsewhere through a link, not another account's file
    // Why the page cannot be read, when unreadable, and whether that is
    // because something other than a file now stands at the name.
    QString reason;
    bool not_a_file = false;
};

// Compares what stands at `path` now with `recorded`. The bytes are read
// only when the file's stamp moved, or when it was taken too soon after the
// file's last change for its times to tell.
DiskLook look_at_page(const QString &path, const PageIdentity &recorded);

// Follows the current page's file: keeps its identity and tells, without a
// look at the disk on every key, when the file or its folder changed.
class PageOnDisk : public QObject
{
    Q_OBJECT

public:
    explicit PageOnDisk(QObject *parent = nullptr);

    // The file at `path` was just read or written as `identity`.
    void record(const QString &path, const PageIdentity &identity);
    // Follows the file at `path` as it was last recorded; one never recorded
    // is followed without an identity, and an empty path follows nothing.
    void follow(const QString &path);
    const QString &path() const { return path_; }
    const PageIdentity &identity() const { return identity_; }
    DiskLook look() const { return look_at_page(path_, identity_); }

    // Whether `look` was told to the user already; a change is told once.
    bool told(const DiskLook &look) const;
    void mark_told(const DiskLook &look);

    // Asks for another touched() a little later, when a question stood in
    // the way of this one.
    void look_again_later();

signals:
    // The file or its folder changed and has been quiet for a moment since.
    void touched();

private:
    void watch();

    QString path_;
    PageIdentity identity_;
    // Every page read or written in this run, by path, for when the current
    // page becomes an earlier one again.
    QHash<QString, PageIdentity> recorded_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    DiskChange told_change_ = DiskChange::none;
    FileStamp told_stamp_;
    QString told_where_;
};

} // namespace pagewright
