#include "file_faults.h"
#include "file_helpers.h"
#include "files/file_io.h"

#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

using namespace pagewright;
using namespace std::chrono_literals;
using pagewright::testing::FileSizeLimit;
using pagewright::testing::PipeWatchdog;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

Q_DECLARE_METATYPE(pagewright::WriteLeft)

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

struct stat status_of(const QString &path, bool follow = true)
{
    struct stat st
    {
    };
    if ((follow ? ::stat(native(path).constData(), &st) : ::lstat(native(path).constData(), &st))
        != 0)
        st.st_mode = 0;
    return st;
}

// Every name under `dir`, hidden ones included, so leftovers show.
QStringList everything_under(const QString &dir)
{
    QStringList names;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        names.append(it.next());
    names.sort();
    return names;
}

mode_t current_umask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

QByteArray numbered_lines(const char *word, int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += "<p>" + QByteArray(word) + ' ' + QByteArray::number(i) + "</p>\n";
    return text;
}

} // namespace

class TestFileIo : public QObject
{
    Q_OBJECT

private slots:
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
        const bool creates = kind == QLatin1String("new") || kind == QLatin1String("dangling");

        if (kind == QLatin1String("symlink") || kind == QLatin1String("dangling")) {
            QVERIFY(dir.mkdir(QStringLiteral("real")));
            real_file = tmp.filePath(QStringLiteral("real/target.html"));
            QVERIFY(QFile::link(QStringLiteral("real/target.html"), page));
        } else if (kind == QLatin1String("chain")) {
            QVERIFY(dir.mkpath(QStringLiteral("a")) && dir.mkpath(QStringLiteral("b/c")));
            real_file = tmp.filePath(QStringLiteral("b/c/target.html"));
            QCOMPARE(::symlink(native(real_file).constData(),
                         native(tmp.filePath(QStringLiteral("a/hop"))).constData()),
                0);
            QCOMPARE(::symlink("a/hop", native(page).constData()), 0);
        }
        if (!creates)
            QVERIFY(write_file(real_file, old_text));

        if (kind == QLatin1String("mode")) {
            QCOMPARE(::chmod(native(page).constData(), 0640), 0);
        } else if (kind == QLatin1String("setgid")) {
            QCOMPARE(::chmod(native(page).constData(), 02640), 0);
        } else if (kind == QLatin1String("hardlink")) {
            QVERIFY(dir.mkdir(QStringLiteral("elsewhere")));
            other_name = tmp.filePath(QStringLiteral("elsewhere/other.html"));
            QCOMPARE(::link(native(page).constData(), native(other_name).constData()), 0);
        } else if (kind == QLatin1String("owner")) {
            uid_t uid = 0;
            gid_t gid = 0;
            if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(uid, gid))
                QSKIP("only root can give a file to another account");
            QCOMPARE(::chown(native(page).constData(), uid, gid), 0);
            QCOMPARE(::chmod(native(page).constData(), 0604), 0);
        } else if (kind == QLatin1String("xattr")) {
            if (::setxattr(native(page).constData(), "user.pagewright", "kept", 4, 0) != 0)
                QSKIP("the file system here keeps no extended attributes");
        }

        const struct stat link_before = status_of(page, false);
        const struct stat before = status_of(real_file);
        QStringList names_before = everything_under(tmp.path());
        if (creates) {
            names_before.append(real_file);
            names_before.sort();
        }

        const std::optional<WriteFailure> failure = write_whole_file(page, text);
        QVERIFY2(!failure, failure ? qPrintable(failure->reason) : "");

        QCOMPARE(read_file(page), text);
        QCOMPARE(read_file(real_file), text);
        QCOMPARE(everything_under(tmp.path()), names_before);
        const struct stat link_after = status_of(page, false);
        if (kind != QLatin1String("new"))
            QCOMPARE(link_after.st_mode & S_IFMT, link_before.st_mode & S_IFMT);
        if (S_ISLNK(link_before.st_mode))
            QCOMPARE(link_after.st_ino, link_before.st_ino);
        const struct stat after = status_of(real_file);
        QVERIFY(S_ISREG(after.st_mode));
        if (creates) {
            QCOMPARE(after.st_mode & 07777, 0666 & ~current_umask());
            return;
        }
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (!other_name.isEmpty()) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(read_file(other_name), text);
        }
        if (kind == QLatin1String("xattr")) {
            char value[16] = {};
            QCOMPARE(::getxattr(native(page).constData(), "user.pagewright", value, sizeof value),
                ssize_t(4));
            QCOMPARE(QByteArray(value), QByteArray("kept"));
        }
    }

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
    void file_size_limit_leaves_old_text()
    {
        QFETCH(QString, kind);
        QFETCH(WriteLeft, left);
        QTemporaryDir tmp;
        const QString page = tmp.filePath(QStringLiteral("page.html"));
        QByteArray old_text;
        for (int i = 0; i < 10000; ++i)
            old_text += char(i % 251);
        if (kind != QLatin1String("new"))
            QVERIFY(write_file(page, old_text));
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(::link(native(page).constData(),
                         native(tmp.filePath(QStringLiteral("other.html"))).constData()),
                0);
        const QStringList names_before = everything_under(tmp.path());

        std::optional<WriteFailure> failure;
        {
            // A write cut short by a file size limit, as by a full disk.
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.active());
            failure = write_whole_file(page, QByteArray(300000, 'n'));
        }
        QVERIFY(failure);
        QCOMPARE(failure->reason, os_reason(EFBIG));
        QCOMPARE(failure->left, left);
        QCOMPARE(everything_under(tmp.path()), names_before);
        if (kind != QLatin1String("new")) {
            QCOMPARE(read_file(page), old_text);
            QCOMPARE(status_of(page).st_size, off_t(old_text.size()));
        }
        if (kind == QLatin1String("hardlink"))
            QCOMPARE(read_file(tmp.filePath(QStringLiteral("other.html"))), old_text);
    }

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
    void refused_targets_are_left_alone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir tmp;
        QString target = tmp.filePath(QStringLiteral("page.html"));
        const QString fifo = tmp.filePath(QStringLiteral("pipe"));
        if (kind == QLatin1String("dir")) {
            QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("page.html")));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            target = fifo;
        } else if (kind == QLatin1String("fifo-link")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            QVERIFY(QFile::link(QStringLiteral("pipe"), target));
        } else if (kind == QLatin1String("device")) {
            target = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("no-folder")) {
            target = tmp.filePath(QStringLiteral("missing/page.html"));
        } else if (kind == QLatin1String("file-folder")) {
            QVERIFY(write_file(tmp.filePath(QStringLiteral("notes.txt")), "kept"));
            target = tmp.filePath(QStringLiteral("notes.txt/page.html"));
        } else if (kind == QLatin1String("loop")) {
            QVERIFY(QFile::link(QStringLiteral("b.html"), tmp.filePath(QStringLiteral("a.html"))));
            QVERIFY(QFile::link(QStringLiteral("a.html"), tmp.filePath(QStringLiteral("b.html"))));
            target = tmp.filePath(QStringLiteral("a.html"));
        }
        const QStringList names_before = everything_under(tmp.path());
        const struct stat before = status_of(target, false);

        PipeWatchdog watchdog(fifo, "unblocked", 5s);
        const std::optional<WriteFailure> failure = write_whole_file(target, "<p>new</p>\n");
        QVERIFY(!watchdog.stop());
        QVERIFY(failure);
        QCOMPARE(failure->reason, reason);
        QCOMPARE(failure->left, WriteLeft::nothing_written);
        QCOMPARE(everything_under(tmp.path()), names_before);
        QCOMPARE(status_of(target, false).st_mode, before.st_mode);
        if (kind == QLatin1String("file-folder"))
            QCOMPARE(read_file(tmp.filePath(QStringLiteral("notes.txt"))), QByteArray("kept"));
    }

    void read_regular_file_only_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("bytes"); // "<none>": nothing comes back
        QTest::newRow("nominal: regular file")
            << QStringLiteral("file") << numbered_lines("read", 5000);
        QTest::newRow("nominal: empty file") << QStringLiteral("file") << QByteArray();
        QTest::newRow("nominal: through a symbolic link")
            << QStringLiteral("link") << QByteArray("<p>linked</p>");
        QTest::newRow("robustness: named pipe without a writer")
            << QStringLiteral("fifo") << QByteArray("<none>");
        QTest::newRow("robustness: link to a named pipe")
            << QStringLiteral("fifo-link") << QByteArray("<none>");
        QTest::newRow("robustness: device") << QStringLiteral("device") << QByteArray("<none>");
        QTest::newRow("robustness: folder") << QStringLiteral("dir") << QByteArray("<none>");
        QTest::newRow("robustness: missing") << QStringLiteral("missing") << QByteArray("<none>");
    }
    void read_regular_file_only()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, bytes);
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

        PipeWatchdog watchdog(fifo, "from the pipe", 5s);
        const std::optional<QByteArray> read = read_regular_file(path);
        QVERIFY(!watchdog.stop());
        QCOMPARE(read.value_or("<none>"), bytes);
    }
};

QTEST_GUILESS_MAIN(TestFileIo)
#include "tst_file_io.moc"
