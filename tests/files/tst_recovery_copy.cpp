#include "file_faults.h"
#include "file_helpers.h"
#include "files/file_io.h"
#include "files/recovery_copy.h"
#include "files/recovery_keeper.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

using namespace pagewright;
using pagewright::testing::FileSizeLimit;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (char16_t c : codes)
        text.append(QChar(c));
    return text;
}

const QDateTime some_time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::UTC);

mode_t mode_of(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

QStringList names_in(const QString &folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Another program holding the lock of slot `id`, until destroyed.
class LockHolder
{
public:
    LockHolder(const QString &folder, const QString &id)
    {
        process_.start(QStringLiteral("flock"),
            { folder + u'/' + id + QStringLiteral(".lock"), QStringLiteral("sh"),
                QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 120") });
    }
    ~LockHolder()
    {
        process_.kill();
        process_.waitForFinished();
    }
    bool holding()
    {
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000))
                return false;
        }
        return process_.readLine() == "held\n";
    }

private:
    QProcess process_;
};

// Lays down the copy of slot `id`, as a program that stopped left it.
void leave_copy(const QString &folder, const QString &id, const RecoveryCopy &copy)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write_file(folder + u'/' + id + QStringLiteral(".copy"), encode_recovery_copy(copy)));
}

} // namespace

class TestRecoveryCopy : public QObject
{
    Q_OBJECT

private slots:
    // As the program does: a write beyond a file size limit fails instead.
    void initTestCase() { ignore_file_size_signal(); }

    void copy_round_trip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saving_to");
        QTest::newRow("nominal: a page") << QStringLiteral("<p>Hello</p>\n") << QString();
        QTest::newRow("nominal: empty") << QString() << QString();
        QTest::newRow("nominal: a pair of surrogates")
            << QStringLiteral("a\U0001F600b\n") << QString();
        QTest::newRow("robustness: lone and reversed surrogates")
            << units({ 0xD800, u'x', 0xDC00, 0xDFFF, 0xDBFF, u'\n' }) << QString();
        QTest::newRow("robustness: separators and noncharacters")
            << units({ 0x2029, 0x2028, 0xFDD0, 0xFDD1, 0xFFFE, 0xFFFF, 0xFEFF, u'\n' })
            << QString();
        QTest::newRow("robustness: NUL, CR and escape")
            << units({ 0, u'\r', 0x1B, u'\n', u'\n' }) << QString();
        QTest::newRow("nominal: a save under way")
            << QStringLiteral("<p>x</p>\n") << QStringLiteral("/home/me/my pages/index.html");
        QTest::newRow("robustness: a page name with a line feed and a percent sign")
            << QStringLiteral("x\n") << QStringLiteral("/tmp/a\nb%41 é.html");
    }

    // What the writer puts on disk and what the encoder gives are the same
    // bytes, and both come back exactly.
    void copy_round_trip()
    {
        QFETCH(QString, text);
        QFETCH(QString, saving_to);
        const RecoveryCopy copy { text, some_time, saving_to };
        const std::optional<RecoveryCopy> decoded
            = decode_recovery_copy(encode_recovery_copy(copy));
        QVERIFY(decoded);
        QCOMPARE(decoded->text, text);
        QCOMPARE(decoded->written, some_time);
        QCOMPARE(decoded->saving_to, saving_to);

        QTemporaryDir dir;
        QString reason;
        std::optional<CopySlot> slot = CopySlot::create(dir.filePath(QStringLiteral("s")), &reason);
        QVERIFY2(slot, qPrintable(reason));
        QVERIFY(!slot->write(text, some_time, saving_to));
        QCOMPARE(read_file(slot->copy_path()), encode_recovery_copy(copy));
    }

    void damaged_copies_are_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        const QByteArray good = encode_recovery_copy({ QStringLiteral("abc\n"), some_time, {} });
        QTest::newRow("robustness: cut short by a byte") << good.chopped(1);
        QTest::newRow("robustness: cut short by a code unit") << good.chopped(2);
        QTest::newRow("robustness: bytes beyond the text") << good + "x";
        QTest::newRow("robustness: nothing") << QByteArray();
        QTest::newRow("robustness: not a copy")
            << QByteArray(good).replace("Pagewright", "Pageright");
        QTest::newRow("robustness: a newer format")
            << QByteArray(good).replace("version: 1", "version: 2");
        QTest::newRow("robustness: no time of writing")
            << QByteArray(good).replace("written: 2024", "written: x024");
        QTest::newRow("robustness: no end of header") << QByteArray(good).replace("\n\n", "\n");
    }

    void damaged_copies_are_refused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decode_recovery_copy(bytes));
    }

    void folder_data()
    {
        QTest::addColumn<QString>("state_home");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nominal: XDG_STATE_HOME")
            << QStringLiteral("/s/state") << QStringLiteral("/s/state/pagewright");
        QTest::newRow("nominal: a trailing slash")
            << QStringLiteral("/s/state/") << QStringLiteral("/s/state/pagewright");
        QTest::newRow("nominal: unset")
            << QString() << QStringLiteral("/home/me/.local/state/pagewright");
        // XDG base directory rules: a relative path is ignored.
        QTest::newRow("robustness: relative")
            << QStringLiteral("state") << QStringLiteral("/home/me/.local/state/pagewright");
    }

    void folder()
    {
        QFETCH(QString, state_home);
        QFETCH(QString, expected);
        QCOMPARE(recovery_folder(state_home, QStringLiteral("/home/me")), expected);
    }

    // Another account sees nothing of the page, whatever the umask allows.
    void folders_and_files_are_private()
    {
        QTemporaryDir dir;
        const mode_t old_mask = ::umask(0);
        const auto back = qScopeGuard([&] { ::umask(old_mask); });
        const QString folder = dir.filePath(QStringLiteral("state/deeper/pagewright"));
        QString reason;
        std::optional<CopySlot> slot = CopySlot::create(folder, &reason);
        QVERIFY2(slot, qPrintable(reason));
        QVERIFY(!slot->write(QStringLiteral("secret\n"), some_time, {}));
        for (const QString &made : { dir.filePath(QStringLiteral("state")),
                 dir.filePath(QStringLiteral("state/deeper")), folder })
            QCOMPARE(mode_of(made), mode_t(0700));
        for (const QString &name : names_in(folder))
            QCOMPARE(mode_of(folder + u'/' + name), mode_t(0600));
        QCOMPARE(names_in(folder).size(), 2); // the copy and its lock, no temporary file
    }

    void folder_that_cannot_be_made()
    {
        QTemporaryDir dir;
        QVERIFY(write_file(dir.filePath(QStringLiteral("state")), "a file"));
        QString reason;
        QVERIFY(!CopySlot::create(dir.filePath(QStringLiteral("state/pagewright")), &reason));
        QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }

    // A write that fails halfway leaves the copy written before, and no
    // temporary file.
    void failed_write_keeps_previous_copy()
    {
        QTemporaryDir dir;
        QString reason;
        std::optional<CopySlot> slot = CopySlot::create(dir.path(), &reason);
        QVERIFY2(slot, qPrintable(reason));
        QVERIFY(!slot->write(QStringLiteral("first\n"), some_time, {}));
        const QByteArray before = read_file(slot->copy_path());
        {
            FileSizeLimit limit(4096);
            const std::optional<QString> failure = slot->write(QString(10000, u'x'), some_time, {});
            QVERIFY(failure);
            QCOMPARE(*failure, QString::fromLocal8Bit(std::strerror(EFBIG)));
        }
        QCOMPARE(read_file(slot->copy_path()), before);
        QCOMPARE(names_in(dir.path()).size(), 2);
    }

    // Only copies whose programs no longer run are offered, newest first,
    // and a second start meanwhile gets none of them. What a stopped program
    // left besides is tidied; a copy of a newer format stays for its program.
    void abandoned_copies()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        const auto at = [](int minutes) { return some_time.addSecs(60 * minutes); };
        leave_copy(folder, QStringLiteral("1-older"), { QStringLiteral("older\n"), at(0), {} });
        leave_copy(folder, QStringLiteral("2-newer"), { QStringLiteral("newer\n"), at(5), {} });
        leave_copy(folder, QStringLiteral("3-running"), { QStringLiteral("live\n"), at(9), {} });
        QVERIFY(write_file(folder + QStringLiteral("/4-nocopy.lock"), ""));
        QVERIFY(write_file(folder + QStringLiteral("/1-older.copy.abc.tmp"), "half"));
        QVERIFY(write_file(folder + QStringLiteral("/5-future.copy"),
            encode_recovery_copy({ QStringLiteral("x\n"), at(7), {} })
                .replace("version: 1", "version: 2")));
        LockHolder running(folder, QStringLiteral("3-running"));
        QVERIFY(running.holding());

        {
            std::vector<AbandonedCopy> found = take_abandoned_copies(folder);
            QCOMPARE(found.size(), size_t(2));
            QCOMPARE(found[0].copy.text, QStringLiteral("newer\n"));
            QCOMPARE(found[1].copy.text, QStringLiteral("older\n"));
            QCOMPARE(found[0].copy.written, at(5));
            QVERIFY(take_abandoned_copies(folder).empty());
            QCOMPARE(names_in(folder),
                QStringList({ QStringLiteral("1-older.copy"), QStringLiteral("1-older.lock"),
                    QStringLiteral("2-newer.copy"), QStringLiteral("2-newer.lock"),
                    QStringLiteral("3-running.copy"), QStringLiteral("3-running.lock"),
                    QStringLiteral("5-future.copy"), QStringLiteral("5-future.lock") }));
            found[0].slot.remove(); // discarded; the older one is kept for later
        }
        std::vector<AbandonedCopy> later = take_abandoned_copies(folder);
        QCOMPARE(later.size(), size_t(1));
        QCOMPARE(later[0].copy.text, QStringLiteral("older\n"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/2-newer.copy")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/2-newer.lock")));
    }

    void restore_question_says_when_and_how_long_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saving_to");
        QTest::addColumn<QStringList>("said");
        QTest::addColumn<QString>("not_said");
        const QStringList when = { QStringLiteral("2024-03-05 14:07:09") };
        QTest::newRow("nominal: characters and lines")
            << QStringLiteral("<p>\U0001F600</p>\n\n") << QString()
            << when + QStringList { QStringLiteral("8 characters on 2 lines") }
            << QStringLiteral("did not finish");
        QTest::newRow("nominal: one of each")
            << QStringLiteral("x\n") << QString()
            << QStringList { QStringLiteral("1 character on 1 line") }
            << QStringLiteral("did not finish");
        QTest::newRow("nominal: a save cut short")
            << QStringLiteral("x\n") << QStringLiteral("/home/me/index.html")
            << QStringList { QStringLiteral("A save to /home/me/index.html had begun and did "
                                            "not finish.") }
            << QString();
    }

    void restore_question_says_when_and_how_long()
    {
        QFETCH(QString, text);
        QFETCH(QString, saving_to);
        QFETCH(QStringList, said);
        QFETCH(QString, not_said);
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::LocalTime);
        const QString question = restore_question({ text, local.toUTC(), saving_to });
        for (const QString &part : said)
            QVERIFY2(question.contains(part), qPrintable(question));
        if (!not_said.isEmpty())
            QVERIFY2(!question.contains(not_said), qPrintable(question));
    }

    // The keeper's own moves, without the timers: a copy marked for a save,
    // the mark gone with the next copy, the copy gone when nothing is
    // unsaved, everything gone at the close.
    void keeper_keeps_and_lets_go()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        std::optional<QString> unsaved = QStringLiteral("typed\n");
        RecoveryKeeper keeper(folder, [&] { return unsaved; });
        const auto kept = [&]() -> std::optional<RecoveryCopy> {
            const QStringList copies = QDir(folder).entryList({ QStringLiteral("*.copy") });
            if (copies.size() != 1)
                return std::nullopt;
            return decode_recovery_copy(read_file(folder + u'/' + copies.first()));
        };

        QVERIFY(keeper.keep_now(QStringLiteral("saving\n"), QStringLiteral("/p/page.html")));
        QVERIFY(kept());
        QCOMPARE(kept()->text, QStringLiteral("saving\n"));
        QCOMPARE(kept()->saving_to, QStringLiteral("/p/page.html"));
        QVERIFY(keeper.keep_now(QStringLiteral("failed\n")));
        QCOMPARE(kept()->saving_to, QString());

        keeper.forget();
        QTRY_VERIFY(!kept());
        keeper.edited();
        QTRY_VERIFY_WITH_TIMEOUT(kept() && kept()->text == QStringLiteral("typed\n"), 5000);
        unsaved.reset();
        keeper.edited();
        QTRY_VERIFY_WITH_TIMEOUT(!kept(), 5000);
        QCOMPARE(names_in(folder).size(), 1); // the lock stays while the program runs

        // With no copy to wait for, the lock goes after finish() returns.
        keeper.finish();
        QTRY_VERIFY(names_in(folder).isEmpty());
        QVERIFY(!keeper.keep_now(QStringLiteral("after the close\n")));
        QVERIFY(names_in(folder).isEmpty());
    }

    void keeper_reports_one_failure()
    {
        QTemporaryDir dir;
        QVERIFY(write_file(dir.filePath(QStringLiteral("state")), "a file"));
        RecoveryKeeper keeper(dir.filePath(QStringLiteral("state/pagewright")),
            [] { return std::optional<QString>(QStringLiteral("typed\n")); });
        QSignalSpy failed(&keeper, &RecoveryKeeper::failed);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!keeper.keep_now(QStringLiteral("typed\n")));
        QTRY_COMPARE(failed.size(), 1);
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }
};

QTEST_GUILESS_MAIN(TestRecoveryCopy)
#include "tst_recovery_copy.moc"
