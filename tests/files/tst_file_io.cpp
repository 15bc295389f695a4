/*
 * Tests the pagewright file layer (write_whole_file, read_regular_file, read_page and stamp_at) as
 * Qt data-driven tests. Each *_data slot lists rows of a kind string and an expected outcome. The
 * paired slot builds that case in a fresh QTemporaryDir, calls the function once, and compares the
 * result against the folder listing, stat fields and file contents recorded beforehand. Faults
 * come from scoped helper objects (size limit, address-space limit, failing folder flush, flush
 * hook, change on first read) that hold only inside a brace block, so the checks after it run
 * without them. Cases needing root or file-system features skip themselves.
 */
#include "file_faults.h"
#include "file_helpers.h"
#include "files/file_io.h"
#include "files/page_opening.h"
#include "flush_hooks.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace pagewright;
using namespace std::chrono_literals;
using pagewright::testing::ChangeOnFirstRead;
using pagewright::testing::FileSizeLimit;
using pagewright::testing::PipeWatchdog;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

// Registering these enums lets them serve as QTest data columns, be fetched with QFETCH and be
// compared with QCOMPARE.
Q_DECLARE_METATYPE(pagewright::WriteLeft)
Q_DECLARE_METATYPE(pagewright::ReadFailure)
Q_DECLARE_METATYPE(pagewright::FileKind)

namespace {

// Encodes with Qt's file-name encoding, so raw POSIX calls see the same bytes QFile would use for
// the path.
QByteArray native(const QString &path) { return QFile::encodeName(path); }

// With follow false this uses lstat, so a symbolic link describes itself rather than what it leads
// to.
struct stat status_of(const QString &path, bool follow = true)
{
    // Zero-initialised, so every field reads 0 when the call fails, not only st_mode.
    struct stat st
    {
    };
    // A failed call leaves st_mode 0, which matches no file type: a missing entry compares equal
    // to another missing one and unequal to anything that exists.
    if ((follow ? ::stat(native(path).constData(), &st) : ::lstat(native(path).constData(), &st))
        != 0)
        st.st_mode = 0;
    return st;
}

// Every name under `dir`, hidden ones included, so leftovers show.
QStringList everything_under(const QString &dir)
{
    // Entries come back as full paths, so lists taken before and after a call can be compared
    // directly.
    QStringList names;
    // Subdirectories are walked, so leftovers in nested folders such as real/ or b/c show up.
    // Without FollowSymlinks, a link to a folder is listed but not entered.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    // Sorted, so two listings compare equal whatever order the iterator used.
    names.sort();
    return names;
}

// The mask can only be read by setting it, so it is set to 0 and then put straight back.
mode_t current_umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The strerror text, in the local 8-bit encoding, that a failure's reason must equal, for example
// os_reason(EFBIG) for a write past the size limit.
QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// numbered_lines("old", 2) gives "<p>old 0</p>\n<p>old 1</p>\n". With 2000 lines of "new" against
// 100 of "old", the new text is always the longer one.
QByteArray numbered_lines(const char *word, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<p>" + QByteArray(word) + ' ' + QByteArray::number(i) + "</p>\n";
    return text;
}

} // namespace

// Each private slot is one QTest case, and each *_data slot feeds the slot of the same name
// without the suffix.
class TestFileIo : public QObject
{
    Q_OBJECT

private slots:
    // As the application does, so that a file size limit fails a write.
    void initTestCase() { ignore_file_size_signal(); }

    // Every kind prepares the page differently. The hard-link kind runs with both a longer and a
    // shorter text, so the write is checked whether it grows the file or cuts it down.
    void written_file_stays_what_it_was_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("text");
        const QByteArray longer = numbered_lines("new", 2000);
        const QByteArray shorter = "<p>short</p>\n";

        QTest::newRow("nominal: new file, mode from the umask") << QStringLiteral("new") << longer;
        QTest::newRow("nominal: mode of an existing file") << QStringLiteral("mode") << longer;
        QTest::newRow("nominal: set-group-ID bit") << QStringLiteral("setgid") << shorter;
        QTest::newRow("nominal: hard link, longer text") << QStringLiteral("hardlink") << longer;
        QTest::newRow("nominal: hard link, shorter text") << QStringLiteral("hardlink") << shorter;
        QTest::newRow("nominal: relative symbolic link") << QStringLiteral("symlink") << longer;
        QTest::newRow("nominal: chain of links into other folders")
            << QStringLiteral("chain") << longer;
        QTest::newRow("nominal: link to a file not there yet")
            << QStringLiteral("dangling") << longer;
        QTest::newRow("nominal: owner and group of another account")
            << QStringLiteral("owner") << longer;
        QTest::newRow("nominal: extended attribute") << QStringLiteral("xattr") << longer;
    }
    // A successful write must keep what stood at the name: the entry type, a link's own inode,
    // mode (with set-group-ID), owner, group, link count, the inode behind a hard link and
    // extended attributes. It must leave no extra name behind.
    void written_file_stays_what_it_was()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, text);
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        const QByteArray old_text = numbered_lines("old", 100);
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        QString real_file = page; // the file that must end up holding the text
        QString other_name; // a second hard link to it
        // For "new" and "dangling" nothing stands at real_file beforehand, so the expected mode
        // comes from the umask, not from an old file.
        const bool creates = kind == QLatin1String("new") || kind == QLatin1String("dangling");

        // The link's relative target "real/target.html" resolves against the folder holding
        // page.html.
        if (kind == QLatin1String("symlink") || kind == QLatin1String("dangling")) {
            QVERIFY(dir.mkdir(QStringLiteral("real")));
            real_file = tmp.filePath(QStringLiteral("real/target.html"));
            QVERIFY(QFile::link(QStringLiteral("real/target.html"), page));
        } else if (kind == QLatin1String("chain")) {
            QVERIFY(dir.mkpath(QStringLiteral("a")) && dir.mkpath(QStringLiteral("b/c")));
            real_file = tmp.filePath(QStringLiteral("b/c/target.html"));
            // a/hop is an absolute link to b/c/target.html, and page is a relative link to a/hop,
            // so the write follows two links across folders.
            QCOMPARE(::symlink(native(real_file).constData(),
                         native(tmp.filePath(QStringLiteral("a/hop"))).constData()),
                0);
            QCOMPARE(::symlink("a/hop", native(page).constData()), 0);
        }
        // Old text goes to the end of any link chain. The page name itself may be a link.
        if (!creates)
            QVERIFY(write_file(real_file, old_text));

        if (kind == QLatin1String("mode")) {
            QCOMPARE(::chmod(native(page).constData(), 0640), 0);
        } else if (kind == QLatin1String("setgid")) {
            // 02640 adds set-group-ID to rw-r-----. The full st_mode comparison later requires the
            // bit to survive.
            QCOMPARE(::chmod(native(page).constData(), 02640), 0);
        } else if (kind == QLatin1String("hardlink")) {
            QVERIFY(dir.mkdir(QStringLiteral("elsewhere")));
            other_name = tmp.filePath(QStringLiteral("elsewhere/other.html"));
            // A second name in another folder raises st_nlink to 2. The write must keep that
            // inode, so this name sees the new text too.
            QCOMPARE(::link(native(page).constData(), native(other_name).constData()), 0);
        } else if (kind == QLatin1String("owner")) {
            uid_t uid = 0;
            gid_t gid = 0;
            // Giving a file to another account needs root. unprivileged_account fills in that
            // account's uid and gid.
            if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(uid, gid))
                QSKIP("only root can give a file to another account");
            QCOMPARE(::chown(native(page).constData(), uid, gid), 0);
            QCOMPARE(::chmod(native(page).constData(), 0604), 0);
        } else if (kind == QLatin1String("xattr")) {
            // Stores the 4 bytes "kept" without a terminator. The same 4 bytes are read back at
            // the end.
            if (::setxattr(native(page).constData(), "user.pagewright", "kept", 4, 0) != 0)
                QSKIP("the file system here keeps no extended attributes");
        }

        // Taken with lstat, so a symbolic link's own inode can be checked as unchanged after the
        // write.
        const struct stat link_before = status_of(page, false);
        const struct stat before = status_of(real_file);
        QStringList names_before = everything_under(tmp.path());
        // A created file must be the only new name in the listing afterwards.
        if (creates) {
            names_before.append(real_file);
            names_before.sort();
        }

        // Empty means success. QVERIFY2 prints the reported reason otherwise.
        const std::optional<WriteFailure> failure = write_whole_file(page, text);
        QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");

        QCOMPARE(read_file(page), text);
        QCOMPARE(read_file(real_file), text);
        QCOMPARE(everything_under(tmp.path()), names_before);
        const struct stat link_after = status_of(page, false);
        // For "new" nothing stood at the name (mode 0), so there is no type to compare.
        if (kind != QLatin1String("new"))
            QCOMPARE(link_after.st_mode & S_IFMT, link_before.st_mode & S_IFMT);
        // A link must remain the very same link, not be replaced by a new one at that name.
        if (S_ISLNK(link_before.st_mode))
            QCOMPARE(link_after.st_ino, link_before.st_ino);
        const struct stat after = status_of(real_file);
        QVERIFY(S_ISREG(after.st_mode));
        if (creates) {
            // For example, a umask of 022 gives 0644.
            QCOMPARE(after.st_mode & 07777, 0666 & ~current_umask());
            return;
        }
        // The whole st_mode, so the file type, permission bits and set-group-ID bit must all
        // match.
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        // An unchanged link count means no hard-linked name was lost to a rename.
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (!other_name.isEmpty()) {
            // The same inode shows the text went into the existing file, which is why the second
            // name reads it as well.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(read_file(other_name), text);
        }
        if (kind == QLatin1String("xattr")) {
            // Zero-filled and larger than the 4 bytes read, so value stays terminated for
            // QByteArray(value).
            char value[16] = {};
            QCOMPARE(::getxattr(native(page).constData(), "user.pagewright", value, sizeof value),
                ssize_t(4));
            QCOMPARE(QByteArray(value), QByteArray("kept"));
        }
    }

    // Replacing by rename, or writing in place into a hard-linked file, must keep the old text. A
    // file that did not exist must not appear at all.
    void file_size_limit_leaves_old_text_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<WriteLeft>("left");
        QTest::newRow("robustness: by rename")
            << QStringLiteral("rename") << WriteLeft::old_text_kept;
        QTest::newRow("robustness: in place, hard-linked")
            << QStringLiteral("hardlink") << WriteLeft::old_text_kept;
        QTest::newRow("robustness: new file")
            << QStringLiteral("new") << WriteLeft::nothing_written;
    }
    // A write cut short must report EFBIG and what it left behind, and the folder listing must be
    // unchanged, so no temporary survives.
    void file_size_limit_leaves_old_text()
    {
        QFETCH(QString, kind);
        QFETCH(WriteLeft, left);
        QTemporaryDir tmp;
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        QByteArray old_text;
        // 10000 binary bytes cycling through 0..250, written before the limit exists. The test can
        // then tell the old content apart byte for byte.
        for (int i = 0; i < 10000; ++i)
            old_text += char(i % 251);
        if (kind != QLatin1String("new"))
            QVERIFY(write_file(page, old_text));
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(native(page).constData(),
                         native(tmp.filePath(QStringLiteral("other.html"))).constData()),
                0);
        // Taken before the write, so any temporary left behind by the failed write shows up as an
        // extra name.
        const QStringList names_before = everything_under(tmp.path());

        std::optional<WriteFailure> failure;
        {
            // A write cut short by a file size limit, as by a full disk.
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.active());
            // 300000 bytes exceed the 64 KiB limit that holds only inside this block, so the write
            // fails partway.
            failure = write_whole_file(page, QByteArray(300000, 'n'));
        }
        QVERIFY(failure);
        QCOMPARE(failure->reason, os_reason(EFBIG));
        QCOMPARE(failure->left, left);
        QCOMPARE(everything_under(tmp.path()), names_before);
        // For existing pages both the bytes and the size on disk must still be the old ones. A
        // truncated file would fail the size check.
        if (kind != QLatin1String("new")) {
            QCOMPARE(read_file(page), old_text);
            QCOMPARE(status_of(page).st_size, off_t(old_text.size()));
        }
        // The other hard-linked name shares the inode, so it must read the old text too.
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(read_file(tmp.filePath(QStringLiteral("other.html"))), old_text);
    }

    // Pipes and devices are refused with the module's own text "Not a regular file". Path errors
    // carry the strerror text of their errno.
    void refused_targets_are_left_alone_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("robustness: folder") << QStringLiteral("dir") << os_reason(EISDIR);
        QTest::newRow("robustness: named pipe")
            << QStringLiteral("fifo") << QStringLiteral("Not a regular file");
        QTest::newRow("robustness: link to a named pipe")
            << QStringLiteral("fifo-link") << QStringLiteral("Not a regular file");
        QTest::newRow("robustness: device")
            << QStringLiteral("device") << QStringLiteral("Not a regular file");
        QTest::newRow("robustness: missing folder")
            << QStringLiteral("no-folder") << os_reason(ENOENT);
        QTest::newRow("robustness: folder that is a file")
            << QStringLiteral("file-folder") << os_reason(ENOTDIR);
        QTest::newRow("robustness: loop of links") << QStringLiteral("loop") << os_reason(ELOOP);
    }
    // Each refused target must fail with nothing_written, add no name, and keep its own type and
    // mode.
    void refused_targets_are_left_alone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QString target = tmp.filePath(QStringLiteral("page.html"));
        const QString fifo = tmp.filePath(QStringLiteral("pipe"));
        // A folder standing at the page's name gives EISDIR.
        if (kind == QLatin1String("dir")) {
            QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("page.html")));
        } else if (kind == QLatin1String("fifo")) {
            // A pipe with no reader, the case the watchdog below covers.
            QVERIFY(pagewright::testing::make_fifo(fifo));
            target = fifo;
        } else if (kind == QLatin1String("fifo-link")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            QVERIFY(QFile::link(QStringLiteral("pipe"), target));
        } else if (kind == QLatin1String("device")) {
            // A character device present on the platform, outside the temporary folder.
            target = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("no-folder")) {
            target = tmp.filePath(QStringLiteral("missing/page.html"));
        } else if (kind == QLatin1String("file-folder")) {
            QVERIFY(write_file(tmp.filePath(QStringLiteral("notes.txt")), "kept"));
            // A path below a regular file gives ENOTDIR. The file must keep its text.
            target = tmp.filePath(QStringLiteral("notes.txt/page.html"));
        } else if (kind == QLatin1String("loop")) {
            // a.html leads to b.html and b.html back to a.html, so resolving a.html gives ELOOP.
            QVERIFY(QFile::link(QStringLiteral("b.html"), tmp.filePath(QStringLiteral("a.html"))));
            QVERIFY(QFile::link(QStringLiteral("a.html"), tmp.filePath(QStringLiteral("b.html"))));
            target = tmp.filePath(QStringLiteral("a.html"));
        }
        const QStringList names_before = everything_under(tmp.path());
        // Taken with lstat, so for the link kinds the link's own mode is compared afterwards.
        const struct stat before = status_of(target, false);

        // Runs for at most 5 seconds on the pipe path while the write runs. The case passes only
        // if stop() returns false. It is set up for every kind, even those with nothing at that
        // path.
        PipeWatchdog watchdog(fifo, "unblocked", 5s);
        const std::optional<WriteFailure> failure = write_whole_file(target, "<p>new</p>\n");
        QVERIFY(!watchdog.stop());
        QVERIFY(failure);
        QCOMPARE(failure->reason, reason);
        QCOMPARE(failure->left, WriteLeft::nothing_written);
        QCOMPARE(everything_under(tmp.path()), names_before);
        // For the missing-folder kinds, both the before and after values are 0.
        QCOMPARE(status_of(target, false).st_mode, before.st_mode);
        if (kind == QLatin1String("file-folder"))
            QCOMPARE(read_file(tmp.filePath(QStringLiteral("notes.txt"))), QByteArray("kept"));
    }

    // Only the first two rows expect removal. The others change the name (another page, capitals,
    // eight characters, none, not hidden, text after .tmp) or what stands there (locked, another
    // owner, a link, a folder), and expect it kept.
    void dead_saves_temporary_is_removed_data()
    {
        QTest::addColumn<QString>("name"); // of what lies beside the page
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("removed");
        QTest::newRow("nominal: left by a save that died")
            << QStringLiteral(".page.html.1x9zq3k.tmp") << QStringLiteral("file") << true;
        QTest::newRow("nominal: beside the file that a link leads to")
            << QStringLiteral("real/.target.html.0.tmp") << QStringLiteral("through-link") << true;
        QTest::newRow("robustness: still locked by a save under way")
            << QStringLiteral(".page.html.k2j4m.tmp") << QStringLiteral("locked") << false;
        QTest::newRow("robustness: another account's")
            << QStringLiteral(".page.html.k2j4m.tmp") << QStringLiteral("owner") << false;
        QTest::newRow("robustness: symbolic link")
            << QStringLiteral(".page.html.k2j4m.tmp") << QStringLiteral("link") << false;
        QTest::newRow("robustness: folder")
            << QStringLiteral(".page.html.k2j4m.tmp") << QStringLiteral("dir") << false;
        QTest::newRow("robustness: another page's")
            << QStringLiteral(".page.htm.k2j4m.tmp") << QStringLiteral("file") << false;
        QTest::newRow("robustness: capital letters")
            << QStringLiteral(".page.html.K2J4M.tmp") << QStringLiteral("file") << false;
        QTest::newRow("robustness: eight random letters")
            << QStringLiteral(".page.html.12345678.tmp") << QStringLiteral("file") << false;
        QTest::newRow("robustness: no random letters")
            << QStringLiteral(".page.html..tmp") << QStringLiteral("file") << false;
        QTest::newRow("robustness: not hidden")
            << QStringLiteral("page.html.k2j4m.tmp") << QStringLiteral("file") << false;
        QTest::newRow("robustness: more after .tmp")
            << QStringLiteral(".page.html.k2j4m.tmp~") << QStringLiteral("file") << false;
    }
    // A successful save also removes a matching temporary left by a dead save, and leaves every
    // other entry alone.
    void dead_saves_temporary_is_removed()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(bool, removed);
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        QString real_file = page;
        // The leftover sits beside the link's target in real/, so the clean-up must look in the
        // target's folder, not the link's.
        if (kind == QLatin1String("through-link")) {
            QVERIFY(dir.mkdir(QStringLiteral("real")));
            real_file = tmp.filePath(QStringLiteral("real/target.html"));
            QVERIFY(QFile::link(QStringLiteral("real/target.html"), page));
        }
        QVERIFY(write_file(real_file, "<p>old</p>\n"));
        const QString leftover = tmp.filePath(name);
        if (kind == QLatin1String("link")) {
            // The leftover is a link to kept.txt. Afterwards kept.txt must still read "kept", so
            // the clean-up touched neither the link nor what it leads to.
            QVERIFY(write_file(tmp.filePath(QStringLiteral("kept.txt")), "kept"));
            QVERIFY(QFile::link(QStringLiteral("kept.txt"), leftover));
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(dir.mkdir(name));
        } else {
            // Half a page, as a save that died midway would leave.
            QVERIFY(write_file(leftover, "<p>half a pa"));
        }
        if (kind == QLatin1String("owner")) {
            uid_t uid = 0;
            gid_t gid = 0;
            if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(uid, gid))
                QSKIP("only root can give a file to another account");
            QCOMPARE(::chown(native(leftover).constData(), uid, gid), 0);
        }
        // Opened only for "locked". The flock is held until held goes out of scope at the end of
        // the slot, so it covers the write.
        QFile held(leftover);
        if (kind == QLatin1String("locked")) {
            QVERIFY(held.open(QIODevice::ReadOnly));
            // An exclusive, non-blocking lock on the leftover marks it as belonging to a save
            // still under way.
            QCOMPARE(::flock(held.handle(), LOCK_EX | LOCK_NB), 0);
        }
        // The expected result is the current listing minus the leftover when it should go. The
        // write itself must add no name.
        QStringList names_after = everything_under(tmp.path());
        if (removed)
            names_after.removeOne(leftover);

        const std::optional<WriteFailure> failure = write_whole_file(page, "<p>new</p>\n");
        QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
        QCOMPARE(read_file(real_file), QByteArray("<p>new</p>\n"));
        QCOMPARE(everything_under(tmp.path()), names_after);
        if (kind == QLatin1String("link"))
            QCOMPARE(read_file(tmp.filePath(QStringLiteral("kept.txt"))), QByteArray("kept"));
    }

    void save_under_way_keeps_its_temporary()
    {
        // A second save to the same page runs while the first one has its
        // text written but not yet renamed into place, as another window or
        // program might: its clean-up must leave the first save's file.
        QTemporaryDir tmp;
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        QVERIFY(write_file(page, "<p>old</p>\n"));
        // Preset to a failure, so the check below fails unless the hook really ran the second save
        // and that save succeeded.
        std::optional<WriteFailure> second = WriteFailure { QStringLiteral("did not run"), {} };
        std::optional<WriteFailure> first;
        {
            // The lambda runs once, at the first file flush inside the first save and only within
            // this block, so the second save runs nested within the first.
            pagewright::testing::AtFirstFileFlush meanwhile(
                [&] { second = write_whole_file(page, "<p>second</p>\n"); });
            first = write_whole_file(page, "<p>first</p>\n");
        }
        QVERIFY2(!second, second ? qPrintable(second->reason) : "");
        QVERIFY2(!first, first ? qPrintable(first->reason) : "");
        // The first save renames its text into place after the second has finished, so its text is
        // what remains.
        QCOMPARE(read_file(page), QByteArray("<p>first</p>\n"));
        // Only the page is left: neither save's temporary survives.
        QCOMPARE(everything_under(tmp.path()), QStringList { page });
    }

    void read_regular_file_only_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes"); // "<none>": nothing comes back
        QTest::addColumn<FileKind>("what"); // what the reader says stands there
        QTest::addColumn<int>("error");
        const QByteArray none = "<none>";
        QTest::newRow("nominal: regular file")
            << QStringLiteral("file") << numbered_lines("read", 5000) << FileKind::regular << 0;
        QTest::newRow("nominal: empty file")
            << QStringLiteral("file") << QByteArray() << FileKind::regular << 0;
        QTest::newRow("nominal: through a symbolic link")
            << QStringLiteral("link") << QByteArray("<p>linked</p>") << FileKind::regular << 0;
        QTest::newRow("robustness: named pipe without a writer")
            << QStringLiteral("fifo") << none << FileKind::named_pipe << 0;
        QTest::newRow("robustness: link to a named pipe")
            << QStringLiteral("fifo-link") << none << FileKind::named_pipe << 0;
        QTest::newRow("robustness: device")
            << QStringLiteral("device") << none << FileKind::device << 0;
        QTest::newRow("robustness: folder")
            << QStringLiteral("dir") << none << FileKind::folder << 0;
        // A missing file reports a regular kind together with ENOENT.
        QTest::newRow("robustness: missing")
            << QStringLiteral("missing") << none << FileKind::regular << ENOENT;
    }
    // read_regular_file must return the bytes only for regular files, reached directly or through
    // a link. For anything else it must name the kind and return no bytes.
    void read_regular_file_only()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(FileKind, what);
        QFETCH(int, error);
        QTemporaryDir tmp;
        QString path = tmp.filePath(QStringLiteral("page.html"));
        const QString fifo = tmp.filePath(QStringLiteral("pipe"));
        if (kind == QLatin1String("file")) {
            QVERIFY(write_file(path, bytes));
        } else if (kind == QLatin1String("link")) {
            QVERIFY(write_file(tmp.filePath(QStringLiteral("real.html")), bytes));
            QVERIFY(QFile::link(QStringLiteral("real.html"), path));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            path = fifo;
        } else if (kind == QLatin1String("fifo-link")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            QVERIFY(QFile::link(QStringLiteral("pipe"), path));
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("page.html")));
        }

        // Covers the read on the pipe path for at most 5 seconds. The case passes only if stop()
        // returns false.
        PipeWatchdog watchdog(fifo, "from the pipe", 5s);
        // 1 << 20 is the 1 MiB size limit.
        const ReadResult read = read_regular_file(path, 1 << 20);
        QVERIFY(!watchdog.stop());
        // value_or maps "no bytes" onto the marker, so one comparison covers both outcomes.
        QCOMPARE(read.bytes.value_or("<none>"), bytes);
        // Every row that returns nothing expects the failure unreadable.
        if (!read.bytes)
            QCOMPARE(read.failure, ReadFailure::unreadable);
        QCOMPARE(read.kind, what);
        QCOMPARE(read.error, error);
    }

    // folder_mode is an octal string. Only another account's link in a sticky, world-writable
    // folder, whether met directly or through a link of one's own, must not be followed.
    void links_planted_in_shared_folder_data()
    {
        QTest::addColumn<QString>("folder_mode");
        QTest::addColumn<QString>("link_owner"); // "me", "folder's owner", "another"
        QTest::addColumn<bool>("followed");
        QTest::newRow("robustness: another account's, in a sticky folder anyone may write")
            << QStringLiteral("1777") << QStringLiteral("another") << false;
        QTest::newRow("robustness: reached through a link of my own")
            << QStringLiteral("1777") << QStringLiteral("chain") << false;
        QTest::newRow("nominal: my own, in a sticky folder anyone may write")
            << QStringLiteral("1777") << QStringLiteral("me") << true;
        QTest::newRow("nominal: the folder owner's, in a sticky folder anyone may write")
            << QStringLiteral("1777") << QStringLiteral("folder's owner") << true;
        QTest::newRow("nominal: another account's, in a folder anyone may write, not sticky")
            << QStringLiteral("0777") << QStringLiteral("another") << true;
        QTest::newRow("nominal: another account's, in a sticky folder only its group may write")
            << QStringLiteral("1775") << QStringLiteral("another") << true;
    }
    // A link in a folder such as /tmp, planted by another account, leads a
    // write nowhere: the kernel would not follow it either.
    void links_planted_in_shared_folder()
    {
        // Needs root, because the links and the folder are handed to another account.
        QFETCH(QString, folder_mode);
        QFETCH(QString, link_owner);
        QFETCH(bool, followed);
        uid_t other = 0;
        gid_t other_group = 0;
        if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(other, other_group))
            QSKIP("only root can give a link to another account");
        QTemporaryDir tmp;
        QDir dir(tmp.path());
        QVERIFY(dir.mkdir(QStringLiteral("shared")) && dir.mkdir(QStringLiteral("mine")));
        const QString shared = tmp.filePath(QStringLiteral("shared"));
        const QString mine = tmp.filePath(QStringLiteral("mine/notes.txt"));
        QVERIFY(write_file(mine, "my notes\n"));
        // Parsed as octal, so "1777" becomes 01777: sticky, with rwx for everyone.
        QCOMPARE(::chmod(native(shared).constData(), mode_t(folder_mode.toUInt(nullptr, 8))), 0);
        const QString link = shared + QStringLiteral("/preview.html");
        // The link starts out owned by the running account (root here) and leads into mine/.
        QCOMPARE(::symlink(native(mine).constData(), native(link).constData()), 0);
        // The folder goes to the other account. The next step gives the link to it as well, so the
        // link's owner equals the folder's owner.
        if (link_owner == QLatin1String("folder's owner"))
            QCOMPARE(::chown(native(shared).constData(), other, other_group), 0);
        // "another" and "folder's owner" both end with the link owned by the other account.
        if (link_owner != QLatin1String("me") && link_owner != QLatin1String("chain"))
            QCOMPARE(::lchown(native(link).constData(), other, other_group), 0);
        QString chosen = link;
        // The planted link belongs to the other account, and the write goes through a link of
        // one's own in mine/ that leads to it.
        if (link_owner == QLatin1String("chain")) {
            QCOMPARE(::lchown(native(link).constData(), other, other_group), 0);
            chosen = tmp.filePath(QStringLiteral("mine/to-shared.html"));
            QCOMPARE(::symlink(native(link).constData(), native(chosen).constData()), 0);
        }
        const QStringList names_before = everything_under(tmp.path());

        const std::optional<WriteFailure> failure = write_whole_file(chosen, "<p>page</p>\n");
        QCOMPARE(everything_under(tmp.path()), names_before);
        // In either outcome, the planted link must still be a link and must not be replaced.
        QVERIFY(QFileInfo(link).isSymLink());
        if (followed) {
            QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
            QCOMPARE(read_file(mine), QByteArray("<p>page</p>\n"));
            return;
        }
        QVERIFY(failure);
        // The exact refusal text. The notes behind the link must stay unchanged.
        QCOMPARE(failure->reason,
            QStringLiteral("Not followed: the symbolic link belongs to another account and lies "
                           "in a folder that anyone may write"));
        QCOMPARE(failure->left, WriteLeft::nothing_written);
        QCOMPARE(read_file(mine), QByteArray("my notes\n"));
    }

    // since says what happened at the name after it was read. replace_name asks for a file of its
    // own in place of what is there.
    void write_lands_on_the_file_expected_data()
    {
        QTest::addColumn<QString>("since"); // what happened at the name since it was read
        QTest::addColumn<bool>("replace_name");
        QTest::addColumn<bool>("written");
        QTest::newRow("nominal: nothing") << QStringLiteral("nothing") << false << true;
        QTest::newRow("nominal: appended to") << QStringLiteral("appended") << false << true;
        QTest::newRow("nominal: opened through a link")
            << QStringLiteral("own link") << false << true;
        QTest::newRow("robustness: another file renamed over it")
            << QStringLiteral("renamed over") << false << false;
        QTest::newRow("robustness: a link put in its place")
            << QStringLiteral("link") << false << false;
        QTest::newRow("robustness: removed") << QStringLiteral("removed") << false << false;
        QTest::newRow("nominal: a link put in its place, the name replaced")
            << QStringLiteral("link") << true << true;
    }
    // A save to the page already open lands on the file read, or on nothing:
    // never on another file that the name has been made to lead to, even one
    // put there after the last look. Replacing the name puts a file of its
    // own there and leaves alone what a link led to.
    void write_lands_on_the_file_expected()
    {
        // The save may land only on the inode recorded when the name was read. Otherwise it must
        // fail with nothing written.
        QFETCH(QString, since);
        QFETCH(bool, replace_name);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        const QString other = dir.filePath(QStringLiteral("other"));
        // other must read "other\n" at the end of every row. Any write that reached it would show
        // there.
        QVERIFY(write_file(page, "old\n") && write_file(other, "other\n"));
        QString name = page;
        if (since == QLatin1String("own link")) {
            name = dir.filePath(QStringLiteral("link.html"));
            // An absolute link to page, which is read and written through.
            QVERIFY(QFile::link(page, name));
        }
        // The read records a stamp of the file the name led to at that moment.
        const ReadResult read = read_regular_file(name, 1 << 20);
        QVERIFY(read.bytes);
        if (since == QLatin1String("appended")) {
            QVERIFY(pagewright::testing::append_file(page, "more\n"));
        } else if (since == QLatin1String("renamed over")) {
            // After the rename, page holds other's old inode. other is then recreated with the
            // same text, so the final check still has something to read.
            QCOMPARE(::rename(native(other).constData(), native(page).constData()), 0);
            QVERIFY(write_file(other, "other\n"));
        } else if (since == QLatin1String("link")) {
            // page now leads to other, which the expected stamp must refuse unless the name is
            // replaced.
            QVERIFY(QFile::remove(page));
            QVERIFY(QFile::link(other, page));
        } else if (since == QLatin1String("removed")) {
            QVERIFY(QFile::remove(page));
        }
        const QStringList before = everything_under(dir.path());

        // With replace_name false, the stamp from the read becomes the expectation. With it true,
        // no expectation is set and the name is simply replaced.
        WriteTarget target;
        target.replace_name = replace_name;
        if (!replace_name)
            target.expected = read.stamp;
        // On success, the write fills target.written with the stamp of what it wrote.
        const std::optional<WriteFailure> failure
            = write_whole_file(name, "new\n", Flush::to_disk, &target);
        QCOMPARE(read_file(other), QByteArray("other\n"));
        if (!written) {
            QVERIFY(failure);
            QCOMPARE(failure->left, WriteLeft::nothing_written);
            QCOMPARE(everything_under(dir.path()), before);
            return;
        }
        QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
        QCOMPARE(read_file(name), QByteArray("new\n"));
        // Only an own link stays a link. A link put in place is replaced by a regular file.
        QCOMPARE(QFileInfo(name).isSymLink(), since == QLatin1String("own link"));
        // What the save reports having written is what the name leads to now.
        int error = 0;
        // stamp_at sets error when it fails. The new stamp must equal what the save reported.
        const std::optional<FileStamp> now = stamp_at(name, error);
        QVERIFY(now);
        QVERIFY(*now == target.written);
    }

    // The size limit used is 4096. The "largest" row returns bytes, so its failure column is never
    // compared.
    void file_is_read_as_it_was_when_opened_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes"); // "<none>": nothing comes back
        QTest::addColumn<ReadFailure>("failure"); // why not
        const QByteArray none = "<none>";
        QTest::newRow("nominal: as large as allowed")
            << QStringLiteral("largest") << QByteArray(4096, 'x') << ReadFailure::unreadable;
        QTest::newRow("robustness: one byte more than allowed")
            << QStringLiteral("too-large") << none << ReadFailure::too_large;
        QTest::newRow("robustness: grows while it is read")
            << QStringLiteral("grows") << none << ReadFailure::changed;
        QTest::newRow("robustness: shrinks while it is read")
            << QStringLiteral("shrinks") << none << ReadFailure::changed;
        QTest::newRow("robustness: rewritten while it is read, same size")
            << QStringLiteral("rewritten") << none << ReadFailure::changed;
        QTest::newRow("robustness: size 0 but never ends (/proc/self/pagemap)")
            << QStringLiteral("/proc/self/pagemap") << none << ReadFailure::wrong_size;
        QTest::newRow("robustness: size larger than its content (/sys)")
            << QStringLiteral("/sys/devices/system/cpu/online") << none << ReadFailure::wrong_size;
    }
    // A file that changes between the first read and the end of the read, or whose reported size
    // does not match its content, must yield no bytes and the matching failure.
    void file_is_read_as_it_was_when_opened()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(ReadFailure, failure);
        QTemporaryDir tmp;
        QString path = tmp.filePath(QStringLiteral("page.html"));
        const QByteArray lines = numbered_lines("read", 100);
        std::optional<ChangeOnFirstRead> change;
        if (kind == QLatin1String("largest")) {
            QVERIFY(write_file(path, bytes));
        } else if (kind == QLatin1String("too-large")) {
            QVERIFY(write_file(path, QByteArray(4097, 'x')));
        } else if (kind.startsWith(u'/')) {
            if (!QFileInfo::exists(kind))
                QSKIP("no such file here");
            path = kind;
        } else {
            QVERIFY(write_file(path, lines));
            // Long ago, so that any change now moves the modification time.
            const timespec long_ago[2] = { { 1000000000, 0 }, { 1000000000, 0 } };
            QCOMPARE(::utimensat(AT_FDCWD, native(path).constData(), long_ago, 0), 0);
            // The lambda runs at the first read of path. "<p>READ 0</p>" overwrites the first 13
            // bytes, "<p>read 0</p>", with the same length, so only the content changes, not the
            // size.
            change.emplace(path, [path, kind, size = lines.size()] {
                QFile f(path);
                if (kind == QLatin1String("grows") && f.open(QIODevice::Append))
                    f.write("<p>more</p>\n");
                else if (kind == QLatin1String("shrinks"))
                    f.resize(size / 2);
                else if (kind == QLatin1String("rewritten") && f.open(QIODevice::ReadWrite))
                    f.write("<p>READ 0</p>");
            });
            // The change cannot be set up here, so the row is skipped.
            if (!change->watching())
                QSKIP("no fanotify permission events here (needs root)");
        }

        // A 4096-byte limit: 4096 bytes pass, while 4097 fail with too_large and report the size
        // 4097.
        const ReadResult read = read_regular_file(path, 4096);
        // The change must really have happened, or the row would prove nothing.
        if (change)
            QVERIFY(change->changed());
        QCOMPARE(read.bytes.value_or("<none>"), bytes);
        if (!read.bytes)
            QCOMPARE(read.failure, failure);
        if (kind == QLatin1String("too-large"))
            QCOMPARE(read.size, qint64(4097));
    }

    // The address-space limit is in MiB. 16 cannot hold the 64 MiB of bytes. 96 can hold the bytes
    // but not the text.
    void running_out_of_memory_is_reported_data()
    {
        QTest::addColumn<qint64>("headroom"); // the page takes 64 MiB, its text twice that
        QTest::newRow("robustness: for the bytes") << qint64(16);
        QTest::newRow("robustness: for the text") << qint64(96);
    }
    // Under AddressSpaceLimit, an allocation fails, and read_page must report this as a warning
    // with no text.
    void running_out_of_memory_is_reported()
    {
#if defined(__SANITIZE_ADDRESS__)
        QSKIP("the address sanitizer ends the program where an allocation fails");
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
        QSKIP("the address sanitizer ends the program where an allocation fails");
#endif
#endif
        QFETCH(qint64, headroom);
        QTemporaryDir tmp;
        const QString page = tmp.filePath(QStringLiteral("big.html"));
        QVERIFY(write_file(page, "<p>big</p>\n"));
        // Extends the file to 64 << 20 = 67108864 bytes, the count the warning must name.
        QCOMPARE(::truncate(native(page).constData(), off_t(64) << 20), 0);
        PageRead read;
        {
            // headroom << 20 converts MiB to bytes, so 16 gives 16777216. The limit holds only
            // within this block.
            pagewright::testing::AddressSpaceLimit limit(rlim_t(headroom << 20));
            QVERIFY(limit.active());
            read = read_page(page);
        }
        // No text, and the warning uses the page path with native separators.
        QVERIFY(!read.text);
        QCOMPARE(read.warning.value_or(QString()),
            QStringLiteral("%1 was not opened: there is not enough memory for its 67108864 bytes.")
                .arg(QDir::toNativeSeparators(page)));
    }

    // Replacing by rename and creating a page both need the folder flushed. An in-place write into
    // a hard-linked file does not.
    void unflushed_folder_is_reported_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("robustness: replacing a page") << QStringLiteral("old");
        QTest::newRow("robustness: new page") << QStringLiteral("new");
        QTest::newRow("nominal: in place, nothing to flush in the folder")
            << QStringLiteral("hardlink");
    }
    // When the folder flush fails, the new text is still in place, and the failure is reported as
    // new_text_unflushed with EIO.
    void unflushed_folder_is_reported()
    {
        QFETCH(QString, kind);
        QTemporaryDir tmp;
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        if (kind != QLatin1String("new"))
            QVERIFY(write_file(page, "<p>old</p>\n"));
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(native(page).constData(),
                         native(tmp.filePath(QStringLiteral("other.html"))).constData()),
                0);
        // For old and hardlink the listing must be unchanged. For a new page, only the page must
        // exist.
        QStringList names_after = everything_under(tmp.path());
        if (kind == QLatin1String("new"))
            names_after = { page };

        std::optional<WriteFailure> failure;
        {
            // Folder flushes fail only within this block, so the checks after it read the page
            // normally.
            pagewright::testing::FailingFolderFlush failing;
            failure = write_whole_file(page, "<p>new</p>\n");
        }
        // An in-place write has nothing to flush in the folder, so it succeeds despite the failing
        // folder flush.
        if (kind == QLatin1String("hardlink")) {
            QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");
        } else {
            QVERIFY(failure);
            QCOMPARE(failure->reason, os_reason(EIO));
            QCOMPARE(failure->left, WriteLeft::new_text_unflushed);
        }
        QCOMPARE(read_file(page), QByteArray("<p>new</p>\n"));
        QCOMPARE(everything_under(tmp.path()), names_after);
    }
};

// Builds main without a GUI application. The moc output is included because Q_OBJECT is declared
// in this .cpp file.
QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_file_io.moc"
