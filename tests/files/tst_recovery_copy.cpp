/*
 * Tests the recovery copies that keep unsaved page text. It checks the encoded format both ways
 * and the refusal of damaged headers, where the folder lies under XDG state rules, and how
 * CopySlot writes, including a write that fails. It also checks how take_abandoned_copies treats a
 * folder whose entries may be links, pipes, huge files or other users' files, and the display text
 * of copy_entry and one_line_path. Locks are taken with flock(1) through LockHolder, so another
 * running program can be imitated. The last tests drive RecoveryKeeper through a text-taker
 * callback, which is what the keeper asks for the unsaved text.
 */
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
#include <unistd.h>

using namespace pagewright;
using pagewright::testing::AddressSpaceLimit;
using pagewright::testing::FileSizeLimit;
using pagewright::testing::PipeWatchdog;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

// Builds a string code unit by code unit, so unpaired surrogates can be placed where a string
// literal cannot hold them.
QString units(std::initializer_list<char16_t> codes)
{
    QString text;
    for (char16_t c : codes)
        text.append(QChar(c));
    return text;
}

// A fixed UTC time with 250 ms, so the round trip must keep milliseconds; copy_entry shows only
// whole seconds.
const QDateTime some_time = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::UTC);

mode_t mode_of(const QString &path)
{
    struct stat st
    {
    };
    // stat follows links, so the mode reported is that of the target; 0 stands for any failure.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    // Keeps the setuid, setgid and sticky bits as well as the permissions, so 01777 and 0777 stay
    // distinct.
    return st.st_mode & 07777;
}

QStringList names_in(const QString &folder)
{
    // Hidden and System make dot files, pipes, device files and broken links show up too; the list
    // is sorted by name.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Another program holding the lock of slot `id`, until destroyed.
class LockHolder
{
public:
    LockHolder(const QString &folder, const QString &id)
    {
        // flock takes the lock on `<id>.lock` and keeps it while the shell prints "held" and then
        // sleeps for 120 seconds.
        process_.start(QStringLiteral("flock"),
            { folder + u'/' + id + QStringLiteral(".lock"), QStringLiteral("sh"),
                QStringLiteral("-c"), QStringLiteral("echo held; exec sleep 120") });
    }
    ~LockHolder()
    {
        // Killing and waiting releases the lock before the next test, rather than leaving it for
        // up to 120 seconds.
        process_.kill();
        process_.waitForFinished();
    }
    bool holding()
    {
        // Each wait is bounded at 10 seconds, so a flock that never gets the lock fails the test
        // instead of hanging it.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(10000))
                return false;
        }
        // "held" is printed only once flock holds the lock, so true means the lock is really
        // taken.
        return process_.readLine() == "held\n";
    }

private:
    QProcess process_;
};

// Lays down the copy of slot `id`, as a program that stopped left it.
void leave_copy(const QString &folder, const QString &id, const RecoveryCopy &copy)
{
    // mkpath creates the folder and any missing parents; the copy is written as `<id>.copy`, with
    // no lock file next to it.
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write_file(folder + u'/' + id + QStringLiteral(".copy"), encode_recovery_copy(copy)));
}

} // namespace

// What the window hands the keeper for `text`: a taker that reads it, or
// nothing when nothing is unsaved.
std::optional<RecoveryKeeper::TextTaker> taking(const std::optional<QString> &text)
{
    // No taker at all is how "nothing unsaved" is told to the keeper.
    if (!text)
        return std::nullopt;
    // The init-capture copies the text, so the taker hands over what was unsaved when it was made,
    // even if the caller's optional changes later.
    return [text = *text](QString &out) {
        out = text;
        return RecoveryKeeper::Taken::unsaved;
    };
}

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
        // An empty saving_to means no save is under way when the copy is written.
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
        // The page name holds a line feed and a percent sign, and must come back unchanged through
        // the header.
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
        // write returns an error message on failure, so an empty result means the copy is on disk.
        QVERIFY(!slot->write(text, some_time, saving_to));
        // The file written holds exactly the encoder's bytes, so the two paths cannot drift apart.
        QCOMPARE(read_file(slot->copy_path()), encode_recovery_copy(copy));
    }

    void damaged_copies_are_refused_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // For "abc\n" the header says units: 4, characters: 3 and lines: 1, followed by a blank
        // line; the rows below corrupt those fields.
        const QByteArray good = encode_recovery_copy({ QStringLiteral("abc\n"), some_time, {} });
        // Dropping one byte leaves half a code unit at the end; dropping two removes a whole one.
        // Both must be refused.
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
        // With the blank line gone, the header never ends.
        QTest::newRow("robustness: no end of header") << QByteArray(good).replace("\n\n", "\n");
        // Twice these overflows, or lands on the text's real size once wrapped.
        for (const char *units : { "4611686018427387904", "4611686018427387905",
                 "9223372036854775807", "9223372036854775808", "9999999999999999999",
                 "18446744073709551618", "-4611686018427387902", "+4", " 4", "4 ", "0x4", "" })
            QTest::newRow(qPrintable(QStringLiteral("robustness: units %1").arg(units)))
                << QByteArray(good).replace("units: 4", QByteArray("units: ") + units);
        // Three characters can fit in four code units, but five cannot.
        QTest::newRow("robustness: more characters than code units")
            << QByteArray(good).replace("characters: 3", "characters: 5");
        // A count past what a 64-bit integer holds must be refused, not wrapped.
        QTest::newRow("robustness: a count that overflows")
            << QByteArray(good).replace("lines: 1", "lines: 99999999999999999999");
    }

    void damaged_copies_are_refused()
    {
        QFETCH(QByteArray, bytes);
        QVERIFY(!decode_recovery_copy(bytes));
        // The header reader, given the whole size, refuses every one of these rows just as the
        // full decoder does.
        QVERIFY(!decode_recovery_header(bytes, bytes.size()));
    }

    // Copies from before the header told the text's length are still listed,
    // their length taken from the text.
    void copy_without_its_length_is_listed()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        // "a\nbc\n" counts 3 characters and 2 lines: line feeds are not counted as characters.
        QByteArray bytes = encode_recovery_copy({ QStringLiteral("a\nbc\n"), some_time, {} });
        // Dropping both lines gives the older header, which the decoder still accepts.
        bytes.replace("characters: 3\nlines: 2\n", "");
        QVERIFY(decode_recovery_copy(bytes));
        QVERIFY(QDir().mkpath(folder));
        // Only the copy is written; no lock file exists beforehand.
        QVERIFY(write_file(folder + QStringLiteral("/1-old.copy"), bytes));
        const std::vector<AbandonedCopy> found = take_abandoned_copies(folder);
        QCOMPARE(found.size(), size_t(1));
        QCOMPARE(found[0].summary.size.characters, 3);
        QCOMPARE(found[0].summary.size.lines, 2);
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
        // A umask of 0 lets nothing be masked off, so the private modes checked below must be set
        // by the code itself; the guard puts the old mask back.
        const mode_t old_mask = ::umask(0);
        const auto back = qScopeGuard([&] { ::umask(old_mask); });
        const QString folder = dir.filePath(QStringLiteral("state/deeper/pagewright"));
        QString reason;
        std::optional<CopySlot> slot = CopySlot::create(folder, &reason);
        QVERIFY2(slot, qPrintable(reason));
        QVERIFY(!slot->write(QStringLiteral("secret\n"), some_time, {}));
        // Every folder made along the way gets 0700, not only the last one.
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
        // A regular file named "state" blocks the path, so the folder under it cannot be made.
        QVERIFY(write_file(dir.filePath(QStringLiteral("state")), "a file"));
        QString reason;
        QVERIFY(!CopySlot::create(dir.filePath(QStringLiteral("state/pagewright")), &reason));
        // The reason is the system's own text for ENOTDIR.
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
            // Lowers the file size limit to 4096 bytes for this block, so a 10000-unit text cannot
            // be written in full.
            FileSizeLimit limit(4096);
            const std::optional<QString> failure = slot->write(QString(10000, u'x'), some_time, {});
            QVERIFY(failure);
            // The failure is reported with the system's text for EFBIG.
            QCOMPARE(*failure, QString::fromLocal8Bit(std::strerror(EFBIG)));
        }
        // The copy from before the failed write is still there, byte for byte.
        QCOMPARE(read_file(slot->copy_path()), before);
        // Two names stay, the copy and its lock: the failed write left no temporary file behind.
        QCOMPARE(names_in(dir.path()).size(), 2);
    }

    void folder_contents_are_not_trusted_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::newRow("robustness: a pipe named like a copy") << QStringLiteral("pipe");
        QTest::newRow("robustness: a link to /dev/zero named like a copy")
            << QStringLiteral("zero");
        QTest::newRow("robustness: a link to a copy elsewhere") << QStringLiteral("link");
        QTest::newRow("robustness: another user's copy") << QStringLiteral("other");
        QTest::newRow("robustness: 64 GiB of nothing named like a copy") << QStringLiteral("huge");
    }

    // Only the user's own regular files are read, and nothing waits or reads
    // without end: whatever else is named like a copy stays where it is.
    void folder_contents_are_not_trusted()
    {
        QFETCH(QString, planted);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        // The good copy is older than the planted one, so a planted copy that was wrongly read
        // would be listed too.
        leave_copy(folder, QStringLiteral("1-good"), { QStringLiteral("good\n"), some_time, {} });
        const QString path = folder + QStringLiteral("/2-planted.copy");
        const QByteArray name = QFile::encodeName(path);
        std::optional<PipeWatchdog> watchdog;
        std::optional<AddressSpaceLimit> limit;
        if (planted == QLatin1String("pipe")) {
            // A pipe with no writer would block a plain open or read.
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
            // The watchdog is set with the pipe's path, a byte and 5 seconds; its stop() must
            // return false afterwards.
            watchdog.emplace(path, QByteArray("x"), std::chrono::seconds(5));
        } else if (planted == QLatin1String("zero")) {
            QCOMPARE(::symlink("/dev/zero", name.constData()), 0);
            // The address space is capped at 1 GiB (1 << 30) for the scan, so reading /dev/zero
            // without end could not go unnoticed.
            limit.emplace(rlim_t(1) << 30);
        } else if (planted == QLatin1String("link")) {
            const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.copy"));
            QVERIFY(write_file(elsewhere,
                encode_recovery_copy({ QStringLiteral("planted\n"), some_time.addSecs(60), {} })));
            QCOMPARE(::symlink(QFile::encodeName(elsewhere).constData(), name.constData()), 0);
        } else if (planted == QLatin1String("huge")) {
            QVERIFY(write_file(path, ""));
            // Makes the file 64 GiB long (64 << 30) without writing its bytes; reading it all
            // would exceed the 1 GiB cap.
            QCOMPARE(::truncate(name.constData(), off_t(64) << 30), 0);
            limit.emplace(rlim_t(1) << 30);
        } else {
            // Handing a file to another owner needs root, so the row is skipped otherwise.
            if (::geteuid() != 0)
                QSKIP("needs root to give a file to another user");
            leave_copy(folder, QStringLiteral("2-planted"),
                { QStringLiteral("planted\n"), some_time.addSecs(60), {} });
            QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
        }

        const std::vector<AbandonedCopy> found = take_abandoned_copies(folder);
        // The cap is lifted straight after the scan, so the checks that follow are not held back
        // by it.
        limit.reset();
        if (watchdog)
            QVERIFY2(!watchdog->stop(), "the pipe held the start up");
        QCOMPARE(found.size(), size_t(1));
        // The one copy found is the good one.
        QCOMPARE(found[0].slot.read()->text, QStringLiteral("good\n"));
        // The planted entry is still in place. isSymLink covers the links, and exists covers the
        // rest.
        QVERIFY(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
    }

    // A lock file that is a link makes nothing where it points, and the slot
    // behind it is not taken.
    void lock_link_creates_nothing()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        leave_copy(folder, QStringLiteral("1-a"), { QStringLiteral("a\n"), some_time, {} });
        QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("elsewhere"))));
        const QString target = dir.filePath(QStringLiteral("elsewhere/newfile"));
        // The lock path points at a file that does not exist in another folder, so following the
        // link to create the lock would make that file.
        QCOMPARE(::symlink(QFile::encodeName(target).constData(),
                     QFile::encodeName(folder + QStringLiteral("/1-a.lock")).constData()),
            0);
        // The slot behind the linked lock is not taken, so its copy is not offered.
        QVERIFY(take_abandoned_copies(folder).empty());
        QVERIFY(!QFileInfo::exists(target));
        QVERIFY(QFileInfo(folder + QStringLiteral("/1-a.lock")).isSymLink());
    }

    void folder_is_checked_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("refusal"); // empty when the folder is used
        QTest::newRow("nominal: missing, made") << QStringLiteral("missing") << QString();
        QTest::newRow("nominal: private") << QStringLiteral("0700") << QString();
        // A folder that others can read is used, but its mode is set to 0700.
        QTest::newRow("nominal: readable by others, tightened")
            << QStringLiteral("0755") << QString();
        QTest::newRow("robustness: a link to a folder")
            << QStringLiteral("link") << QStringLiteral("It is a symbolic link.");
        QTest::newRow("robustness: a file")
            << QStringLiteral("file") << QStringLiteral("It is not a folder.");
        QTest::newRow("robustness: open to all")
            << QStringLiteral("0777") << QStringLiteral("Other users may write in it (mode 0777).");
        QTest::newRow("robustness: sticky, open to all")
            << QStringLiteral("1777") << QStringLiteral("Other users may write in it (mode 1777).");
        QTest::newRow("robustness: writable by the group")
            << QStringLiteral("0770") << QStringLiteral("Other users may write in it (mode 0770).");
        QTest::newRow("robustness: another user's")
            << QStringLiteral("other") << QStringLiteral("It belongs to another user.");
    }

    // Copies are read and written only in a real folder of the user's own
    // that no one else may write; another is refused with its reason, and
    // left as it is.
    void folder_is_checked()
    {
        QFETCH(QString, kind);
        QFETCH(QString, refusal);
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("state/pagewright"));
        const QByteArray name = QFile::encodeName(folder);
        const RecoveryCopy left { QStringLiteral("left\n"), some_time, {} };
        if (kind == QLatin1String("link")) {
            // The real folder is private and holds a copy, so only the link itself makes it wrong.
            const QString real = dir.filePath(QStringLiteral("real"));
            leave_copy(real, QStringLiteral("1-left"), left);
            QVERIFY(QFile::setPermissions(
                real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("state"))));
            QCOMPARE(::symlink(QFile::encodeName(real).constData(), name.constData()), 0);
        } else if (kind == QLatin1String("file")) {
            QVERIFY(QDir().mkpath(dir.filePath(QStringLiteral("state"))));
            // The path is a regular file, even one holding a valid copy.
            QVERIFY(write_file(folder, encode_recovery_copy(left)));
        } else if (kind != QLatin1String("missing")) {
            leave_copy(folder, QStringLiteral("1-left"), left);
            if (kind == QLatin1String("other")) {
                if (::geteuid() != 0)
                    QSKIP("needs root to give a folder to another user");
                QCOMPARE(::chown(name.constData(), 65534, 65534), 0);
                QCOMPARE(::chmod(name.constData(), 0700), 0);
            } else {
                // The kind is read as octal, so "1777" sets the sticky bit as well as mode 0777.
                QCOMPARE(::chmod(name.constData(), mode_t(kind.toUInt(nullptr, 8))), 0);
            }
        }
        // Listing and mode are recorded now, to show a refused folder is left as it was.
        const QStringList before = names_in(folder);
        const mode_t mode_before = mode_of(folder);

        QString refused;
        // The refusal reason comes back through `refused`; CopySlot::create must give the same
        // one.
        const std::vector<AbandonedCopy> found = take_abandoned_copies(folder, &refused);
        QString reason;
        const std::optional<CopySlot> slot = CopySlot::create(folder, &reason);
        if (refusal.isEmpty()) {
            QCOMPARE(refused, QString());
            QVERIFY2(slot, qPrintable(reason));
            // A missing folder is made but holds no copies; every other accepted kind holds the
            // one copy left.
            QCOMPARE(found.size(), size_t(kind == QLatin1String("missing") ? 0 : 1));
            QCOMPARE(mode_of(folder), mode_t(0700));
            return;
        }
        // Only the start of the reason is fixed; more may follow it.
        QVERIFY2(refused.startsWith(refusal), qPrintable(refused));
        QCOMPARE(reason, refused);
        QVERIFY(found.empty());
        QVERIFY(!slot);
        QCOMPARE(names_in(folder), before);
        QCOMPARE(mode_of(folder), mode_before);
    }

    // Only copies whose programs no longer run are offered, newest first,
    // and a second start meanwhile gets none of them. What a stopped program
    // left besides is tidied; a copy of a newer format stays for its program.
    void abandoned_copies()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        // at(m) is some_time plus m minutes, so the copies' write times can be ordered.
        const auto at = [](int minutes) { return some_time.addSecs(60 * minutes); };
        leave_copy(folder, QStringLiteral("1-older"), { QStringLiteral("older\n"), at(0), {} });
        leave_copy(folder, QStringLiteral("2-newer"), { QStringLiteral("newer\n"), at(5), {} });
        // This copy's lock is held below by LockHolder, as if its program were still running.
        leave_copy(folder, QStringLiteral("3-running"), { QStringLiteral("live\n"), at(9), {} });
        // A lock with no copy, and a temporary file beside a copy, are what a stopped program can
        // leave.
        QVERIFY(write_file(folder + QStringLiteral("/4-nocopy.lock"), ""));
        QVERIFY(write_file(folder + QStringLiteral("/1-older.copy.abc.tmp"), "half"));
        // Raising the version to 2 makes this copy one this program may not read.
        QVERIFY(write_file(folder + QStringLiteral("/5-future.copy"),
            encode_recovery_copy({ QStringLiteral("x\n"), at(7), {} })
                .replace("version: 1", "version: 2")));
        LockHolder running(folder, QStringLiteral("3-running"));
        QVERIFY(running.holding());

        {
            // Newest first: 2-newer (5 minutes) comes before 1-older (0). 3-running is left out
            // because its lock is held, and 5-future because of its version.
            std::vector<AbandonedCopy> found = take_abandoned_copies(folder);
            QCOMPARE(found.size(), size_t(2));
            QCOMPARE(found[0].slot.read()->text, QStringLiteral("newer\n"));
            QCOMPARE(found[1].slot.read()->text, QStringLiteral("older\n"));
            QCOMPARE(found[0].summary.written, at(5));
            // The slots still held in `found` keep their locks, so a second scan gets nothing.
            QVERIFY(take_abandoned_copies(folder).empty());
            // The stray lock and the temporary file are gone, 5-future.copy is kept, and each copy
            // now has a lock file.
            QCOMPARE(names_in(folder),
                QStringList({ QStringLiteral("1-older.copy"), QStringLiteral("1-older.lock"),
                    QStringLiteral("2-newer.copy"), QStringLiteral("2-newer.lock"),
                    QStringLiteral("3-running.copy"), QStringLiteral("3-running.lock"),
                    QStringLiteral("5-future.copy"), QStringLiteral("5-future.lock") }));
            // remove() deletes both the copy and its lock, as the checks after the block show.
            found[0].slot.remove(); // discarded; the older one is kept for later
        }
        // With `found` gone, the older copy's lock is released, so a new scan offers it again.
        std::vector<AbandonedCopy> later = take_abandoned_copies(folder);
        QCOMPARE(later.size(), size_t(1));
        QCOMPARE(later[0].slot.read()->text, QStringLiteral("older\n"));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/2-newer.copy")));
        QVERIFY(!QFile::exists(folder + QStringLiteral("/2-newer.lock")));
    }

    void copy_entry_says_when_and_how_long_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("saving_to");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nominal: characters and lines")
            << QStringLiteral("<p>\U0001F600</p>\n\n") << QString()
            << QStringLiteral("2024-03-05 14:07:09: 8 characters on 2 lines");
        QTest::newRow("nominal: one of each") << QStringLiteral(
            "x\n") << QString() << QStringLiteral("2024-03-05 14:07:09: 1 character on 1 line");
        QTest::newRow("nominal: a save cut short")
            << QStringLiteral("x\n") << QStringLiteral("/home/me/index.html")
            << QStringLiteral("2024-03-05 14:07:09: 1 character on 1 line, a save to "
                              "/home/me/index.html that did not finish");
        QTest::newRow("robustness: a page name that plants a line")
            << QStringLiteral("x\n")
            << QStringLiteral("/tmp/a\n\nThis copy is damaged. Press Discard to repair it.")
            << QStringLiteral("2024-03-05 14:07:09: 1 character on 1 line, a save to "
                              "/tmp/a\\n\\nThis copy is damaged. Press Discard to repair it. "
                              "that did not finish");
    }

    // One line of the offer's list, whatever the page's name holds.
    void copy_entry_says_when_and_how_long()
    {
        QFETCH(QString, text);
        QFETCH(QString, saving_to);
        QFETCH(QString, expected);
        // The entry shows local time to the second, so 14:07:09.250 local becomes 14:07:09 again
        // after the trip through UTC.
        const QDateTime local(QDate(2024, 3, 5), QTime(14, 7, 9, 250), Qt::LocalTime);
        QCOMPARE(copy_entry({ local.toUTC(), text_size(text), saving_to }), expected);
    }

    void one_line_path_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nominal: plain")
            << QStringLiteral("/home/me/a b/é.html") << QStringLiteral("/home/me/a b/é.html");
        // Line feed, CR and tab become backslash escapes, so the path stays on one line.
        QTest::newRow("robustness: line feed, CR, tab")
            << QStringLiteral("/a\nb\rc\td") << QStringLiteral("/a\\nb\\rc\\td");
        // A real backslash is doubled, so it cannot be mistaken for an escape.
        QTest::newRow("robustness: backslash stays unambiguous")
            << QStringLiteral("/a\\nb") << QStringLiteral("/a\\\\nb");
        // Escape, DEL and the C1 control 0x85 become \x with two uppercase hex digits.
        QTest::newRow("robustness: escape, DEL, C1") << QStringLiteral("/\x1b[31m\x7f")
                + QChar(0x85) << QStringLiteral("/\\x1B[31m\\x7F\\x85");
        QTest::newRow("robustness: separators and direction overrides") << QStringLiteral("/a")
                + QChar(0x2028) + QChar(0x2029) + QChar(0x202E)
                + QStringLiteral("lmth.exe") << QStringLiteral("/a\\u2028\\u2029\\u202Elmth.exe");
        // 216 characters become 119: the first 59 ("/start/" plus 52) and the last 59 (50 plus
        // "/end.html") around one ellipsis.
        QTest::newRow("nominal: a long path loses its middle")
            << QStringLiteral("/start/") + QString(200, u'm') + QStringLiteral("/end.html")
            << QStringLiteral("/start/") + QString(52, u'm') + QChar(0x2026) + QString(50, u'm')
                + QStringLiteral("/end.html");
        // The 59th leading character would be the first half of the "\n" escape, and the 59th
        // trailing one the low half of the pair, so both are dropped, leaving 58 on each side.
        QTest::newRow("robustness: no escape or pair cut by the ellipsis") << QString(58, u'a')
                + QStringLiteral("\n") + QString(200, u'b') + QStringLiteral("\U0001F600")
                + QString(58, u'c') << QString(58, u'a') + QChar(0x2026) + QString(58, u'c');
    }

    void one_line_path()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(pagewright::one_line_path(path), expected);
    }

    // A path of any length is shown short, and quickly.
    void huge_path_is_shown_short()
    {
        // Escaped, the 200000 line feeds would become 400000 characters, yet the shown path has no
        // line feed and keeps its end.
        const QString path = u'/' + QString(200000, u'\n') + QStringLiteral("page.html");
        const QString shown = pagewright::one_line_path(path);
        QVERIFY(shown.size() <= 120);
        QVERIFY(!shown.contains(u'\n'));
        QVERIFY(shown.endsWith(QStringLiteral("page.html")));
    }

    // The keeper's own moves, without the timers: a copy marked for a save,
    // the mark gone with the next copy, the copy gone when nothing is
    // unsaved, everything gone at the close.
    void keeper_keeps_and_lets_go()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("pagewright"));
        std::optional<QString> unsaved = QStringLiteral("typed\n");
        // The callback reads `unsaved` by reference, so each copy the keeper takes sees its
        // current value.
        RecoveryKeeper keeper(folder, [&] { return taking(unsaved); });
        // Yields the single copy in the folder, decoded, or nothing when there is no copy or more
        // than one.
        const auto kept = [&]() -> std::optional<RecoveryCopy> {
            const QStringList copies = QDir(folder).entryList({ QStringLiteral("*.copy") });
            if (copies.size() != 1)
                return std::nullopt;
            return decode_recovery_copy(read_file(folder + u'/' + copies.first()));
        };

        // keep_now writes at once and reports success, marking the copy with the page being saved.
        QVERIFY(keeper.keep_now(QStringLiteral("saving\n"), QStringLiteral("/p/page.html")));
        QVERIFY(kept());
        QCOMPARE(kept()->text, QStringLiteral("saving\n"));
        QCOMPARE(kept()->saving_to, QStringLiteral("/p/page.html"));
        // A copy kept without a page clears the earlier mark.
        QVERIFY(keeper.keep_now(QStringLiteral("failed\n")));
        QCOMPARE(kept()->saving_to, QString());

        keeper.forget();
        // QTRY_VERIFY polls, so the copy need not be gone by the time forget() returns.
        QTRY_VERIFY(!kept());
        keeper.edited();
        // After an edit, a copy of the callback's text must appear within 5 seconds.
        QTRY_VERIFY_WITH_TIMEOUT(kept() && kept()->text == QStringLiteral("typed\n"), 5000);
        // With nothing unsaved, the taker is empty, so the keeper's next copy removes the one on
        // disk.
        unsaved.reset();
        keeper.edited();
        QTRY_VERIFY_WITH_TIMEOUT(!kept(), 5000);
        QCOMPARE(names_in(folder).size(), 1); // the lock stays while the program runs

        // With no copy to wait for, the lock goes after finish() returns.
        keeper.finish();
        QTRY_VERIFY(names_in(folder).isEmpty());
        // After finish(), keep_now refuses and nothing new is written.
        QVERIFY(!keeper.keep_now(QStringLiteral("after the close\n")));
        QVERIFY(names_in(folder).isEmpty());
    }

    void keeper_reports_one_failure()
    {
        QTemporaryDir dir;
        // A regular file blocks the folder, so every copy fails.
        QVERIFY(write_file(dir.filePath(QStringLiteral("state")), "a file"));
        RecoveryKeeper keeper(dir.filePath(QStringLiteral("state/pagewright")),
            [] { return taking(QStringLiteral("typed\n")); });
        QSignalSpy failed(&keeper, &RecoveryKeeper::failed);
        // Three failures in a row.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!keeper.keep_now(QStringLiteral("typed\n")));
        QTRY_COMPARE(failed.size(), 1);
        // After the first signal, waiting 50 ms more must bring no second one.
        QTest::qWait(50);
        QCOMPARE(failed.size(), 1);
        // The signal carries the system's text for ENOTDIR.
        QCOMPARE(failed.first().first().toString(), QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    }
};

// Runs the tests under a QCoreApplication, which QSignalSpy and the keeper's timers need.
QTEST_GUILESS_MAIN(TestRecoveryCopy)
#include "tst_recovery_copy.moc"
