#include "file_faults.h"
#include "file_helpers.h"
#include "files/page_on_disk.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace pagewright;
using pagewright::testing::append_file;
using pagewright::testing::write_file;

Q_DECLARE_METATYPE(pagewright::DiskChange)

namespace {

QByteArray native(const QString &path) { return QFile::encodeName(path); }

// Puts a new file holding `bytes` in the place of `path`, as an editor that
// saves through a rename does.
bool rename_over(const QString &path, const QByteArray &bytes)
{
    const QString temp = path + QStringLiteral(".new");
    return write_file(temp, bytes)
        && ::rename(native(temp).constData(), native(path).constData()) == 0;
}

const QByteArray page_bytes = "<p>the page</p>\n";

} // namespace

class TestDiskLook : public QObject
{
    Q_OBJECT

private slots:
    void look_at_page_data()
    {
        QTest::addColumn<QString>("opened"); // "page.html", or "link.html" leading to it
        QTest::addColumn<QString>("since");
        QTest::addColumn<DiskChange>("change");
        const QString page = QStringLiteral("page.html");
        const QString link = QStringLiteral("link.html");
        QTest::newRow("nominal: nothing") << page << "nothing" << DiskChange::none;
        QTest::newRow("nominal: touched") << page << "touched" << DiskChange::none;
        QTest::newRow("nominal: its mode changed") << page << "chmod" << DiskChange::none;
        QTest::newRow("nominal: the same bytes renamed over it")
            << page << "same bytes renamed over" << DiskChange::none;
        QTest::newRow("nominal: appended to") << page << "appended" << DiskChange::changed;
        QTest::newRow("nominal: rewritten, same size")
            << page << "same size" << DiskChange::changed;
        QTest::newRow("nominal: other bytes renamed over it")
            << page << "renamed over" << DiskChange::changed;
        QTest::newRow("nominal: removed") << page << "removed" << DiskChange::removed;
        QTest::newRow("nominal: a folder in its place")
            << page << "folder" << DiskChange::unreadable;
        QTest::newRow("nominal: no longer UTF-8") << page << "latin-1" << DiskChange::unreadable;
        QTest::newRow("robustness: a link put in its place")
            << page << "link" << DiskChange::leads_elsewhere;
        QTest::newRow("robustness: a link to nothing put in its place")
            << page << "dangling link" << DiskChange::leads_elsewhere;
        QTest::newRow("robustness: another account's file renamed over it")
            << page << "other account" << DiskChange::leads_elsewhere;
        QTest::newRow("nominal: opened through a link, appended to")
            << link << "appended" << DiskChange::changed;
        QTest::newRow("robustness: opened through a link, which now leads elsewhere")
            << link << "link" << DiskChange::leads_elsewhere;
    }
    // What stands at the page's name now, against what was read there.
    void look_at_page()
    {
        QFETCH(QString, opened);
        QFETCH(QString, since);
        QFETCH(DiskChange, change);
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
        QVERIFY(write_file(page, page_bytes) && write_file(elsewhere, "elsewhere\n"));
        const QString name = dir.filePath(opened);
        if (name != page)
            QVERIFY(QFile::link(page, name));
        const PageRead read = read_page(name);
        QVERIFY(read.text);
        const PageIdentity recorded = identity_of(name, read.stamp, read.print);

        if (since == QLatin1String("touched")) {
            const timespec times[2] = { { 0, UTIME_NOW }, { 0, UTIME_NOW } };
            QCOMPARE(::utimensat(AT_FDCWD, native(page).constData(), times, 0), 0);
        } else if (since == QLatin1String("chmod")) {
            QCOMPARE(::chmod(native(page).constData(), 0600), 0);
        } else if (since == QLatin1String("same bytes renamed over")) {
            QVERIFY(rename_over(page, page_bytes));
        } else if (since == QLatin1String("appended")) {
            QVERIFY(append_file(page, "<p>more</p>\n"));
        } else if (since == QLatin1String("same size")) {
            QByteArray same_size = page_bytes;
            same_size[4] = 'T';
            QVERIFY(write_file(page, same_size));
        } else if (since == QLatin1String("renamed over")) {
            QVERIFY(rename_over(page, "<p>another</p>\n"));
        } else if (since == QLatin1String("removed")) {
            QVERIFY(QFile::remove(page));
        } else if (since == QLatin1String("folder")) {
            QVERIFY(QFile::remove(page) && QDir(dir.path()).mkdir(QStringLiteral("page.html")));
        } else if (since == QLatin1String("latin-1")) {
            QVERIFY(write_file(page, "<p>cr\xe8me</p>\n"));
        } else if (since == QLatin1String("link") || since == QLatin1String("dangling link")) {
            const QString target = since == QLatin1String("link")
                ? elsewhere
                : dir.filePath(QStringLiteral("nothing"));
            QVERIFY(QFile::remove(name) && QFile::link(target, name));
        } else if (since == QLatin1String("other account")) {
            uid_t uid = 0;
            gid_t gid = 0;
            if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(uid, gid))
                QSKIP("only root can give a file to another account");
            QCOMPARE(::chown(native(elsewhere).constData(), uid, gid), 0);
            QCOMPARE(::rename(native(elsewhere).constData(), native(page).constData()), 0);
        }

        const DiskLook look = pagewright::look_at_page(name, recorded);
        QCOMPARE(look.change, change);
        switch (change) {
        case DiskChange::none:
            // Known again as the file there now, times and all.
            QVERIFY(look.now.known);
            QCOMPARE(look.now.print, recorded.print);
            QVERIFY(pagewright::look_at_page(name, look.now).now.stamp == look.now.stamp);
            break;
        case DiskChange::changed:
            QCOMPARE(look.read.text->toUtf8(), pagewright::testing::read_file(page));
            QVERIFY(!(look.now.print == recorded.print));
            break;
        case DiskChange::leads_elsewhere:
            QCOMPARE(look.by_link, since != QLatin1String("other account"));
            if (since == QLatin1String("link"))
                QCOMPARE(look.where, QFileInfo(elsewhere).canonicalFilePath());
            break;
        case DiskChange::unreadable:
            QCOMPARE(look.not_a_file, since == QLatin1String("folder"));
            QVERIFY(!look.reason.isEmpty());
            break;
        case DiskChange::removed:
            break;
        }
    }

    void change_within_one_tick_data()
    {
        QTest::addColumn<qint64>("taken_after_ms"); // after the file's last change
        QTest::addColumn<DiskChange>("change");
        QTest::newRow("robustness: taken within the file's clock tick")
            << qint64(1) << DiskChange::changed;
        QTest::newRow("nominal: taken well after") << qint64(3000) << DiskChange::none;
    }
    // A change made in the same tick of the file system's clock as the
    // identity was taken leaves the file's times as they were: the bytes
    // are compared then, and only then.
    void change_within_one_tick()
    {
        QFETCH(qint64, taken_after_ms);
        QFETCH(DiskChange, change);
        QTemporaryDir dir;
        const QString page = dir.filePath(QStringLiteral("page.html"));
        QVERIFY(write_file(page, page_bytes));
        const PageRead before = read_page(page);
        QByteArray same_size = page_bytes;
        same_size[4] = 'T';
        QVERIFY(write_file(page, same_size));
        // As if the times had not moved: the stamp is the file's as it is now.
        int error = 0;
        const std::optional<FileStamp> now = stamp_at(page, error);
        QVERIFY(now);
        PageIdentity recorded = identity_of(page, *now, before.print);
        recorded.taken_ns = now->modified_ns + taken_after_ms * 1000000;
        QCOMPARE(pagewright::look_at_page(page, recorded).change, change);
    }
};

QTEST_GUILESS_MAIN(TestDiskLook)
#include "tst_disk_look.moc"
