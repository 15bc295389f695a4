#include "content/page_template.h"
#include "file_faults.h"
#include "file_helpers.h"
#include "files/page_file.h"
#include "files/recovery_copy.h"
#include "fixture.h"
#include "flush_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <future>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::read_file;
using pagewright::testing::ScratchFileSystem;
using pagewright::testing::write_file;

Q_DECLARE_METATYPE(pagewright::CloseAnswer)

namespace {

const QString T = page_template();
const QString config_name = QStringLiteral("config.txt");

// An App whose recovery copies go to `state` (an XDG_STATE_HOME), shared
// with other programs.
std::unique_ptr<App> app_with_state(const QString &state)
{
    return std::make_unique<App>(
        [&](const QString &) { qputenv("XDG_STATE_HOME", QFile::encodeName(state)); });
}

QString folder_of(const App &app) { return app.path(QStringLiteral("state/pagewright")); }

QStringList copies_in(const QString &folder)
{
    return QDir(folder).entryList({ QStringLiteral("*.copy") }, QDir::Files, QDir::Name);
}

// The text of the one copy in `folder`, or a marker when there is not exactly one.
QString kept_text(const QString &folder)
{
    const QStringList copies = copies_in(folder);
    if (copies.size() != 1)
        return QStringLiteral("<%1 copies>").arg(copies.size());
    const std::optional<RecoveryCopy> copy
        = decode_recovery_copy(read_file(folder + u'/' + copies.first()));
    return copy ? copy->text : QStringLiteral("<unreadable copy>");
}

int count_asked(const App &app, const QString &kind)
{
    int n = 0;
    for (const auto &asked : app.prompts.asked)
        n += asked.kind == kind;
    return n;
}

// The lists of copies offered, one per question asked.
QList<QStringList> offered(const App &app)
{
    QList<QStringList> lists;
    for (const auto &asked : app.prompts.asked) {
        if (asked.kind == QLatin1String("restore"))
            lists.append(asked.prompts);
    }
    return lists;
}

// Lays down in `folder` a copy that a stopped program left.
void leave_copy(const QString &folder, const QString &id, const RecoveryCopy &copy)
{
    QVERIFY(QDir().mkpath(folder));
    QVERIFY(write_file(folder + u'/' + id + QStringLiteral(".copy"), encode_recovery_copy(copy)));
}

void show(App &app)
{
    app.root->show();
    QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
}

// Characters the editor holds that no keyboard gives: a line separator,
// lone and reversed surrogates, NUL, noncharacters, and U+2029 and U+FDD0,
// which the editor turns into line breaks.
QString unusual_characters()
{
    QString text = QStringLiteral("<p>\u2028|");
    for (char16_t c : { char16_t(0xD800), u'a', char16_t(0xDC00), char16_t(0xDFFF),
             char16_t(0xD83D), char16_t(0), char16_t(0xFFFE), char16_t(0xFFFF), char16_t(0xFEFF),
             char16_t(0x2029), char16_t(0xFDD0) })
        text.append(QChar(c));
    return text + QStringLiteral("|\U0001F600</p>");
}

QByteArray as_hex(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2).toHex();
}

QString from_hex(const QByteArray &hex)
{
    const QByteArray bytes = QByteArray::fromHex(hex.trimmed());
    return QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2);
}

// The child side of the kill: a whole application that types, waits until
// its copy holds everything, tells the text and runs until it is killed.
const char *const keep_typing_option = "--keep-typing";
int keep_typing_child(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::unique_ptr<App> app = app_with_state(QString::fromLocal8Bit(argv[2]));
    app->root->show();
    QTest::keyClicks(&app->pane(), QStringLiteral("<p>typed before the kill</p>"));
    app->pane().insert_at_cursor(unusual_characters());
    QTest::keyClicks(&app->pane(), QStringLiteral("<p>and after</p>"));
    const QString folder = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/pagewright");
    while (kept_text(folder) != app->text())
        QTest::qWait(20);
    std::printf("%s\n", as_hex(app->text()).constData());
    std::fflush(stdout);
    return application.exec();
}

// The child side of the interrupted save: the page is larger on disk than
// its copy (three bytes of UTF-8 to two of UTF-16 per letter), and the file
// size limit lies between, so the copy is written and the save is killed by
// SIGXFSZ halfway.
const char *const save_and_stop_option = "--save-and-stop";
int save_and_stop_child(int argc, char **argv)
{
    QApplication application(argc, argv);
    const std::unique_ptr<App> app = app_with_state(QString::fromLocal8Bit(argv[2]));
    app->pane().insert_at_cursor(QString(40000, QChar(0x5B57)));
    std::printf("%s\n", as_hex(app->text()).constData());
    std::fflush(stdout);
    const rlimit limit { 100000, 100000 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    app->prompts.save_names = { QString::fromLocal8Bit(argv[3]) };
    app->builder->save();
    std::printf("saved\n");
    std::fflush(stdout);
    std::_Exit(3);
}

// The child side of a start that must not be held up: a whole application
// on the state folder `argv[2]` that leaves every offered copy for later,
// then types. It tells how many questions it was asked, with how many
// copies each, and the text; the parent's wait bounds the whole.
const char *const start_and_type_option = "--start-and-type";
int start_and_type_child(int argc, char **argv)
{
    QApplication application(argc, argv);
    // As the program's entry point does: each copy offered holds its lock open.
    rlimit files {};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // Reading without end runs out of memory here rather than on the machine.
    const pagewright::testing::AddressSpaceLimit limit(rlim_t(2) << 30);
    const std::unique_ptr<App> app = app_with_state(QString::fromLocal8Bit(argv[2]));
    app->root->show();
    if (!QTest::qWaitForWindowExposed(app->root.get()))
        return 2;
    QTest::qWait(100);
    QTest::keyClicks(&app->pane(), QStringLiteral("<p>typed</p>"));
    QStringList counts;
    for (const QStringList &list : offered(*app))
        counts.append(QString::number(list.size()));
    std::printf("offered %s\n%s\n", qPrintable(counts.join(u',')), as_hex(app->text()).constData());
    std::fflush(stdout);
    app->prompts.close_answers = { CloseAnswer::discard };
    app->root->close();
    return 0;
}

// Starts this test program as a child. Its temporary folders, which a kill
// leaves behind, go into `scratch` and are removed with it.
void start_child(QProcess &child, const QString &scratch, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TMPDIR"), scratch);
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), arguments);
}

QByteArray next_line(QProcess &process)
{
    while (!process.canReadLine()) {
        if (!process.waitForReadyRead(60000))
            return QByteArray();
    }
    return process.readLine();
}

} // namespace

class TestRecovery : public QObject
{
    Q_OBJECT

private slots:
    void close_question_data()
    {
        QTest::addColumn<CloseAnswer>("answer");
        QTest::addColumn<QString>("save_name");
        QTest::addColumn<bool>("closes");
        QTest::newRow("nominal: Save writes the page and closes")
            << CloseAnswer::save << QStringLiteral("page.html") << true;
        QTest::newRow("nominal: Save with the dialog cancelled stays open")
            << CloseAnswer::save << QString() << false;
        QTest::newRow("robustness: Save that fails stays open")
            << CloseAnswer::save << QStringLiteral("a folder") << false;
        QTest::newRow("nominal: Discard closes") << CloseAnswer::discard << QString() << true;
        QTest::newRow("nominal: Cancel keeps everything")
            << CloseAnswer::cancel << QString() << false;
    }

    // Closing with unsaved text asks; the settings file is written only by
    // the close that happens, and the text stays as it was when it does not.
    void close_question()
    {
        QFETCH(CloseAnswer, answer);
        QFETCH(QString, save_name);
        QFETCH(bool, closes);
        App app;
        show(app);
        QTest::keyClicks(&app.pane(), QStringLiteral("<p>unsaved</p>"));
        const QString typed = app.text();
        app.prompts.close_answers = { answer };
        if (!save_name.isEmpty())
            app.prompts.save_names = { app.path(save_name) };
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("a folder")));

        QCOMPARE(app.root->close(), closes);
        QCOMPARE(app.root->isVisible(), !closes);
        QCOMPARE(count_asked(app, QStringLiteral("close")), 1);
        QCOMPARE(app.prompts.asked.first().title, QStringLiteral("Pagewright"));
        QCOMPARE(app.prompts.asked.first().prompt,
            QStringLiteral("The page has changes that are not saved. Save them before closing?"));
        QCOMPARE(QFile::exists(app.path(config_name)), closes);
        QCOMPARE(app.text(), typed);
        QCOMPARE(app.prompts.warnings.size(), save_name == QLatin1String("a folder") ? 1 : 0);
        if (answer == CloseAnswer::save && closes)
            QCOMPARE(read_file(app.path(save_name)), encode_page(typed));
    }

    void closes_without_asking_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("asks");
        const auto s = [](const char *steps) { return QString::fromLatin1(steps).split(u' '); };
        QTest::newRow("nominal: untouched") << QStringList() << false;
        QTest::newRow("nominal: typed, then undone") << s("type undo") << false;
        QTest::newRow("nominal: typed, then deleted") << s("type backspace") << false;
        QTest::newRow("nominal: typed, then reset") << s("type reset") << false;
        QTest::newRow("nominal: typed, then saved") << s("type save") << false;
        QTest::newRow("nominal: saved, typed, undone") << s("type save type undo") << false;
        QTest::newRow("nominal: undone past the save, redone") << s("type save undo redo") << false;
        QTest::newRow("nominal: opened, typed, deleted") << s("open type backspace") << false;
        QTest::newRow("robustness: typed") << s("type") << true;
        QTest::newRow("robustness: undone past the save") << s("type save undo") << true;
        QTest::newRow("robustness: reset after opening a page") << s("open reset") << true;
        QTest::newRow("robustness: typed, save failed") << s("type fail") << true;
    }

    // Only text that differs from what was last opened or saved, or from the
    // template before that, is asked about.
    void closes_without_asking()
    {
        QFETCH(QStringList, steps);
        QFETCH(bool, asks);
        App app;
        show(app);
        QVERIFY(write_file(app.path(QStringLiteral("opened.html")), "<p>opened</p>\n"));
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("a folder")));
        for (const QString &step : steps) {
            if (step == QLatin1String("type")) {
                QTest::keyClick(&app.pane(), Qt::Key_X);
            } else if (step == QLatin1String("backspace")) {
                QTest::keyClick(&app.pane(), Qt::Key_Backspace);
            } else if (step == QLatin1String("undo")) {
                app.builder->undo_action();
            } else if (step == QLatin1String("redo")) {
                app.builder->redo_action();
            } else if (step == QLatin1String("reset")) {
                app.prompts.yes_no = { true };
                app.builder->reset_code();
            } else if (step == QLatin1String("open")) {
                app.prompts.open_names = { app.path(QStringLiteral("opened.html")) };
                app.builder->open_file();
            } else {
                app.prompts.save_names
                    = { app.path(step == QLatin1String("save") ? QStringLiteral("saved.html")
                                                               : QStringLiteral("a folder")) };
                app.builder->save();
            }
        }
        app.prompts.close_answers = { CloseAnswer::discard };
        QVERIFY(app.root->close());
        QCOMPARE(count_asked(app, QStringLiteral("close")), asks ? 1 : 0);
        QVERIFY(QFile::exists(app.path(config_name)));
    }

    void copy_follows_typing_and_goes_data()
    {
        QTest::addColumn<QString>("then");
        QTest::newRow("nominal: closed") << QStringLiteral("close");
        QTest::newRow("nominal: saved") << QStringLiteral("save");
        QTest::newRow("nominal: undone back to the template") << QStringLiteral("undo");
        QTest::newRow("nominal: reset to the template") << QStringLiteral("reset");
        QTest::newRow("nominal: another page opened") << QStringLiteral("open");
    }

    // Typed keys reach the copy within seconds; whatever leaves no unsaved
    // text takes the copy away, and the close takes its lock as well.
    void copy_follows_typing_and_goes()
    {
        QFETCH(QString, then);
        App app;
        show(app);
        const QString folder = folder_of(app);
        QTest::keyClicks(&app.pane(), QStringLiteral("<p>kept</p>"));
        QTRY_COMPARE_WITH_TIMEOUT(kept_text(folder), app.text(), 3000);
        const QFileInfo copy(folder + u'/' + copies_in(folder).first());
        QCOMPARE(copy.permissions()
                & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
            QFile::Permissions());

        if (then == QLatin1String("close")) {
            app.prompts.close_answers = { CloseAnswer::discard };
            QVERIFY(app.root->close());
            QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList());
            return;
        }
        if (then == QLatin1String("save")) {
            app.prompts.save_names = { app.path(QStringLiteral("page.html")) };
            app.builder->save();
        } else if (then == QLatin1String("undo")) {
            while (app.text() != T + u'\n' && app.pane().is_undo_available())
                app.builder->undo_action();
        } else if (then == QLatin1String("reset")) {
            app.prompts.yes_no = { true };
            app.builder->reset_code();
        } else {
            QVERIFY(write_file(app.path(QStringLiteral("other.html")), "<p>other</p>\n"));
            app.prompts.open_names = { app.path(QStringLiteral("other.html")) };
            app.builder->open_file();
        }
        QTRY_COMPARE_WITH_TIMEOUT(copies_in(folder), QStringList(), 3000);
    }

    void close_without_unsaved_text_never_waits_for_the_disk_data()
    {
        QTest::addColumn<bool>("copy_on_its_way");
        QTest::newRow("nominal: untouched") << false;
        QTest::newRow("robustness: typed and undone while the copy is being flushed") << true;
    }
    // With nothing unsaved, closing flushes nothing, and a copy still on its
    // way to the disk does not hold the window: it goes once it is there.
    void close_without_unsaved_text_never_waits_for_the_disk()
    {
        QFETCH(bool, copy_on_its_way);
        App app;
        show(app);
        std::atomic<bool> flushed { false };
        std::atomic<bool> held_too_long { false };
        std::atomic<bool> hook_done { false };
        std::promise<void> release;
        std::shared_future<void> released = release.get_future().share();
        {
            // The flush that comes first waits until the test lets it go, or
            // for ten seconds, which only a close that waits for it lets pass.
            pagewright::testing::AtFirstFileFlush hold([&, released] {
                flushed = true;
                if (copy_on_its_way)
                    held_too_long = released.wait_for(std::chrono::seconds(10))
                        == std::future_status::timeout;
                hook_done = true;
            });
            if (copy_on_its_way) {
                QTest::keyClicks(&app.pane(), QStringLiteral("<p>typed</p>"));
                QTRY_VERIFY_WITH_TIMEOUT(flushed, 5000);
                while (app.builder->has_unsaved_text())
                    app.builder->undo_action();
            }
            QVERIFY(app.root->close());
            QVERIFY(!held_too_long);
            QCOMPARE(flushed.load(), copy_on_its_way);
            release.set_value();
            // The hook lives in this block; the worker may still be in it.
            QTRY_VERIFY(hook_done || !flushed);
        }
        QVERIFY(QFile::exists(app.path(config_name)));
        app.builder.reset();
        QCOMPARE(QDir(folder_of(app)).entryList(QDir::Files | QDir::Hidden), QStringList());
    }

    // Typing that never pauses for a second is still kept as it goes.
    void copy_keeps_up_with_steady_typing()
    {
        App app;
        show(app);
        bool kept_while_typing = false;
        for (int i = 0; i < 40 && !kept_while_typing; ++i) {
            QTest::keyClick(&app.pane(), Qt::Key_A);
            QTest::qWait(100);
            kept_while_typing = !copies_in(folder_of(app)).isEmpty();
        }
        QVERIFY(kept_while_typing);
    }

    void failing_copy_costs_no_keystroke_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("robustness: state folder on a read-only file system")
            << QStringLiteral("read-only");
        QTest::newRow("robustness: a file where the state folder goes") << QStringLiteral("file");
        QTest::newRow("robustness: state folder without write permission")
            << QStringLiteral("permission");
    }

    // Every key still reaches the page, and the trouble is told once, without
    // a dialog that would take the next keys.
    void failing_copy_costs_no_keystroke()
    {
        QFETCH(QString, fault);
        QTemporaryDir state;
        std::optional<ScratchFileSystem> file_system;
        if (fault == QLatin1String("read-only")) {
            file_system.emplace(state.path(), 64 * 1024);
            if (!file_system->mounted())
                QSKIP("needs a private mount namespace");
            QVERIFY(file_system->make_read_only());
        } else if (fault == QLatin1String("file")) {
            QVERIFY(write_file(state.filePath(QStringLiteral("pagewright")), "not a folder"));
        } else {
            if (::geteuid() == 0)
                QSKIP("root writes whatever the permissions say");
            QVERIFY(QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::ExeOwner));
        }
        const std::unique_ptr<App> app = app_with_state(state.path());
        show(*app);
        const QString burst = QStringLiteral("<p>typed</p>");
        for (int i = 0; i < 3; ++i) {
            QTest::keyClicks(&app->pane(), burst);
            QTest::qWait(1500);
        }
        QTRY_COMPARE_WITH_TIMEOUT(app->prompts.warnings_in_passing.size(), 1, 3000);
        QCOMPARE(app->text(), T + burst + burst + burst + u'\n');
        QVERIFY(app->prompts.warnings.isEmpty());
        QVERIFY(app->prompts.warnings_in_passing.first().contains(state.path()));
        QFile::setPermissions(state.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    // A program killed with SIGKILL leaves its copy; while it ran, nobody
    // was offered it; afterwards the next start gets every character back,
    // as one undoable step that counts as unsaved.
    void killed_program_is_offered_back()
    {
        QTemporaryDir state;
        QProcess child;
        start_child(child, state.path(), { QString::fromLatin1(keep_typing_option), state.path() });
        const QString typed = from_hex(next_line(child));
        QVERIFY(typed.contains(QStringLiteral("typed before the kill")));
        {
            const std::unique_ptr<App> meanwhile = app_with_state(state.path());
            QTest::qWait(200);
            QCOMPARE(count_asked(*meanwhile, QStringLiteral("restore")), 0);
        }
        child.kill();
        QVERIFY(child.waitForFinished());

        const std::unique_ptr<App> app = app_with_state(state.path());
        app->prompts.restore_answers = { RestoreAnswer::restore };
        QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 1);
        QCOMPARE(app->text(), typed);
        const TextSize size = text_size(typed);
        QCOMPARE(offered(*app).first().size(), 1);
        QVERIFY(offered(*app).first().first().contains(
            QStringLiteral("%1 characters on %2 lines").arg(size.characters).arg(size.lines)));
        QVERIFY(app->builder->has_unsaved_text());
        // The old copy went once this program kept the text in its own.
        const QStringList copies = copies_in(state.filePath(QStringLiteral("pagewright")));
        QCOMPARE(copies.size(), 1);
        QVERIFY(
            copies.first().startsWith(QString::number(QCoreApplication::applicationPid()) + u'-'));
        app->builder->undo_action();
        QCOMPARE(app->text(), T + u'\n');
    }

    // The copy made before a save names the page, so that a save cut short
    // is offered back with it.
    void interrupted_save_is_offered_with_its_page()
    {
        QTemporaryDir state;
        const QString page = state.filePath(QStringLiteral("page.html"));
        QProcess child;
        start_child(
            child, state.path(), { QString::fromLatin1(save_and_stop_option), state.path(), page });
        const QString typed = from_hex(next_line(child));
        QVERIFY(child.waitForFinished(60000));
        if (child.readAll().contains("saved"))
            QSKIP("the file size limit did not stop the save");
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);

        const std::unique_ptr<App> app = app_with_state(state.path());
        app->prompts.restore_answers = { RestoreAnswer::restore };
        QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 1);
        const QString entry = offered(*app).first().first();
        QVERIFY2(entry.contains(QStringLiteral("a save to %1 that did not finish").arg(page)),
            qPrintable(entry));
        QCOMPARE(app->text(), typed);
    }

    // The copies come in one question, newest first: Discard deletes the
    // chosen one and asks again about the rest, Restore replaces the text
    // with the chosen one and leaves the others for the next start.
    void offers_the_copies_in_one_question()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("pagewright"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        QList<CopySummary> left;
        for (const char *text : { "<p>oldest</p>\n", "<p>middle</p>\n", "<p>newest</p>\n" }) {
            const QString t = QString::fromLatin1(text);
            left.append({ now.addSecs(-600 + 60 * left.size()), text_size(t), {} });
            QString reason;
            std::optional<CopySlot> slot = CopySlot::create(folder, &reason);
            QVERIFY2(slot, qPrintable(reason));
            QVERIFY(!slot->write(t, left.last().written, {}));
        }

        const std::unique_ptr<App> app = app_with_state(state.path());
        app->prompts.restore_answers
            = { { RestoreAnswer::discard, 0 }, { RestoreAnswer::restore, 1 } };
        QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 2);
        QCOMPARE(offered(*app),
            QList<QStringList>({ { copy_entry(left[2]), copy_entry(left[1]), copy_entry(left[0]) },
                { copy_entry(left[1]), copy_entry(left[0]) } }));
        QCOMPARE(app->prompts.asked.first().title, QStringLiteral("Pagewright"));
        QCOMPARE(app->prompts.asked.first().prompt, restore_question(3));
        QCOMPARE(app->text(), QStringLiteral("<p>oldest</p>\n"));

        // Only the one left is offered to the next start; this program's own
        // copy of the restored text is not, while it runs.
        const std::unique_ptr<App> next = app_with_state(state.path());
        next->prompts.restore_answers = { RestoreAnswer::discard_all };
        QTRY_COMPARE(count_asked(*next, QStringLiteral("restore")), 1);
        QCOMPARE(offered(*next), QList<QStringList>({ { copy_entry(left[1]) } }));
        QCOMPARE(copies_in(folder).size(), 1);
    }

    // Discard All empties the list; Escape keeps every copy for later.
    void discard_all_and_keep()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("pagewright"));
        for (int i = 0; i < 4; ++i)
            leave_copy(folder, QStringLiteral("%1-left").arg(i + 1),
                { QStringLiteral("<p>%1</p>\n").arg(i), QDateTime::currentDateTimeUtc(), {} });
        {
            const std::unique_ptr<App> app = app_with_state(state.path());
            QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 1);
        }
        QCOMPARE(copies_in(folder).size(), 4);
        const std::unique_ptr<App> app = app_with_state(state.path());
        app->prompts.restore_answers = { RestoreAnswer::discard_all };
        QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 1);
        QCOMPARE(offered(*app).first().size(), 4);
        QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
        QCOMPARE(app->text(), T + u'\n');
    }

    void start_is_not_held_up_data()
    {
        QTest::addColumn<QString>("planted");
        QTest::addColumn<QString>("offered");
        QTest::newRow("robustness: a pipe named like a copy")
            << QStringLiteral("pipe") << QString();
        QTest::newRow("robustness: a link to /dev/zero named like a copy")
            << QStringLiteral("zero") << QString();
        QTest::newRow("robustness: 3,000 copies, one question")
            << QStringLiteral("copies") << QStringLiteral("3000");
        QTest::newRow("robustness: 3,000 copies that cannot be read")
            << QStringLiteral("unreadable") << QString();
    }

    // Whatever the folder holds, the start asks at most one question and the
    // editor then takes keys. The start runs in a child whose wait is
    // bounded, so that one held up fails here rather than freezing the run.
    void start_is_not_held_up()
    {
        QFETCH(QString, planted);
        QFETCH(QString, offered);
        rlimit files {};
        if (planted == QLatin1String("copies") && ::getrlimit(RLIMIT_NOFILE, &files) == 0
            && files.rlim_max < 3100)
            QSKIP("each copy offered holds its lock open: needs 3,100 open files");
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("pagewright"));
        QVERIFY(QDir().mkpath(folder));
        const QByteArray copy_name = QFile::encodeName(folder + QStringLiteral("/1-a.copy"));
        if (planted == QLatin1String("pipe")) {
            QCOMPARE(::mkfifo(copy_name.constData(), 0600), 0);
        } else if (planted == QLatin1String("zero")) {
            QCOMPARE(::symlink("/dev/zero", copy_name.constData()), 0);
        } else {
            const QDateTime now = QDateTime::currentDateTimeUtc();
            for (int i = 0; i < 3000; ++i) {
                QByteArray bytes = encode_recovery_copy(
                    { QStringLiteral("<p>copy %1</p>\n").arg(i), now.addSecs(-i), {} });
                if (planted == QLatin1String("unreadable"))
                    bytes.replace("version: 1", "version: 9");
                QVERIFY(write_file(folder + QStringLiteral("/%1-left.copy").arg(i + 1), bytes));
            }
        }
        QProcess child;
        start_child(
            child, state.path(), { QString::fromLatin1(start_and_type_option), state.path() });
        const bool finished = child.waitForFinished(90000);
        if (!finished) {
            child.kill();
            child.waitForFinished();
        }
        QVERIFY2(finished, "the start was held up");
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(child.readLine().trimmed(),
            QStringLiteral("offered %1").arg(offered).toUtf8().trimmed());
        QCOMPARE(from_hex(child.readLine()), T + QStringLiteral("<p>typed</p>\n"));
    }

    void unsafe_folder_is_refused_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("robustness: a link") << QStringLiteral("link");
        QTest::newRow("robustness: open to all") << QStringLiteral("0777");
    }

    // A folder that others could have planted files in is not used: its
    // copies are not offered, none is written, and the start says so once.
    void unsafe_folder_is_refused()
    {
        QFETCH(QString, kind);
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("pagewright"));
        const RecoveryCopy planted { QStringLiteral("<p>planted</p>\n"),
            QDateTime::currentDateTimeUtc(), {} };
        if (kind == QLatin1String("link")) {
            const QString real = state.filePath(QStringLiteral("real"));
            leave_copy(real, QStringLiteral("1-planted"), planted);
            QVERIFY(QFile::setPermissions(
                real, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
            QVERIFY(QFile::link(real, folder));
        } else {
            leave_copy(folder, QStringLiteral("1-planted"), planted);
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
        }
        const std::unique_ptr<App> app = app_with_state(state.path());
        show(*app);
        QTRY_COMPARE(app->prompts.warnings_in_passing.size(), 1);
        QVERIFY2(app->prompts.warnings_in_passing.first().contains(kind == QLatin1String("link")
                         ? QStringLiteral("It is a symbolic link.")
                         : QStringLiteral("mode 0777")),
            qPrintable(app->prompts.warnings_in_passing.first()));
        QCOMPARE(count_asked(*app, QStringLiteral("restore")), 0);
        QTest::keyClicks(&app->pane(), QStringLiteral("<p>typed</p>"));
        QTest::qWait(2500);
        QCOMPARE(app->prompts.warnings_in_passing.size(), 1);
        QCOMPARE(copies_in(folder), QStringList { QStringLiteral("1-planted.copy") });
    }

    // The page a save was going to shows as one short line in the list,
    // whatever its name holds.
    void page_names_are_shown_on_one_line()
    {
        QTemporaryDir state;
        const QString folder = state.filePath(QStringLiteral("pagewright"));
        const QDateTime now = QDateTime::currentDateTimeUtc();
        leave_copy(folder, QStringLiteral("1-planted"),
            { QStringLiteral("x\n"), now,
                QStringLiteral("/tmp/a\n\nThis copy is damaged. Press Discard to repair it.") });
        leave_copy(folder, QStringLiteral("2-long"),
            { QStringLiteral("y\n"), now.addSecs(-1),
                u'/' + QString(200000, u'p') + QStringLiteral("/page.html") });
        const std::unique_ptr<App> app = app_with_state(state.path());
        QTRY_COMPARE(count_asked(*app, QStringLiteral("restore")), 1);
        const QStringList entries = offered(*app).first();
        QCOMPARE(entries.size(), 2);
        QVERIFY2(entries[0].contains(QStringLiteral("/tmp/a\\n\\nThis copy is damaged.")),
            qPrintable(entries[0]));
        QVERIFY2(entries[1].endsWith(QStringLiteral("/page.html that did not finish")),
            qPrintable(entries[1]));
        for (const QString &entry : entries) {
            QVERIFY(!entry.contains(u'\n'));
            QVERIFY(entry.size() < 200);
        }
        QVERIFY(!app->prompts.asked.first().prompt.contains(QStringLiteral("damaged")));
    }
};

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], keep_typing_option) == 0)
        return keep_typing_child(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], save_and_stop_option) == 0)
        return save_and_stop_child(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], start_and_type_option) == 0)
        return start_and_type_child(argc, argv);
    pagewright::testing::enter_private_mount_namespace();
    QApplication application(argc, argv);
    TestRecovery test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_recovery.moc"
