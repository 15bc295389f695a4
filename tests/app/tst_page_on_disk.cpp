#include "file_faults.h"
#include "file_helpers.h"
#include "files/page_file.h"
#include "fixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QTimer>

#include <functional>
#include <utility>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::append_file;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

QByteArray native_name(const QString &path) { return QFile::encodeName(path); }

// Takes from this thread, while it lives, the capabilities that let root
// read and write whatever the modes say: a file made unreadable is then
// unreadable to the test as to anyone. Nothing changes for other accounts.
class ModesObeyed
{
public:
    ModesObeyed()
    {
        if (::geteuid() != 0 || ::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct reduced[2] = { saved_[0], saved_[1] };
        reduced[0].effective
            &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    ~ModesObeyed()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    ModesObeyed(const ModesObeyed &) = delete;
    ModesObeyed &operator=(const ModesObeyed &) = delete;

private:
    __user_cap_header_struct header_ { _LINUX_CAPABILITY_VERSION_3, 0 };
    __user_cap_data_struct saved_[2] {};
    bool active_ = false;
};

const QByteArray opened_bytes = "<p>first</p>\n<p>second</p>\n";
const QByteArray other_bytes = "<p>another program's page</p>\n";
const QByteArray secret_bytes = "ssh-ed25519 AAAA the user's key\n";
const QString typed = QStringLiteral("<p>typed here</p>");

// Runs `meanwhile` as a question is asked: what another program does while
// the user reads it.
class MeddlingPrompter : public pagewright::testing::ScriptedPrompter
{
public:
    std::function<void()> meanwhile;

    bool ask_yes_no(const QString &title, const QString &message) override
    {
        meddle();
        return ScriptedPrompter::ask_yes_no(title, message);
    }
    DiskAnswer ask_about_disk_change(
        const QString &title, const QString &message, bool reload_offered) override
    {
        meddle();
        return ScriptedPrompter::ask_about_disk_change(title, message, reload_offered);
    }

private:
    void meddle()
    {
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
    }
};

} // namespace

class TestPageOnDisk : public QObject
{
    Q_OBJECT

private slots:
    void change_on_disk_data()
    {
        QTest::addColumn<QString>("change");
        // "unchanged", "unsaved", or the command run at once: "ctrl+s",
        // "save html" or "close"
        QTest::addColumn<QString>("when");
        QTest::addColumn<QString>("asked"); // the questions' kinds, or none
        QTest::addColumn<int>("answer"); // DiskAnswer, or -1 for yes to a yes/no question
        QTest::addColumn<QString>("told"); // what a passing message says, or none
        QTest::addColumn<bool>("reloaded"); // the text is the page on disk now
        QTest::addColumn<bool>("written"); // the page on disk is the text here

        const int reload = int(DiskAnswer::reload);
        const int overwrite = int(DiskAnswer::overwrite);
        const int cancel = int(DiskAnswer::cancel);
        const QString disk = QStringLiteral("disk");
        const QString loaded = QStringLiteral("has been loaded again");
        const QString gone = QStringLiteral("is no longer on disk");
        const QString unreadable = QStringLiteral("cannot be read any more");
        const auto row = [](const char *change, const char *when) -> QTestData & {
            return QTest::addRow("%s, %s", change, when)
                << QString::fromLatin1(change) << QString::fromLatin1(when);
        };
        row("appended", "unchanged") << QString() << 0 << loaded << true << false;
        row("renamed over", "unchanged") << QString() << 0 << loaded << true << false;
        row("removed", "unchanged") << QString() << 0 << gone << false << false;
        row("made unreadable", "unchanged") << QString() << 0 << unreadable << false << false;
        row("link elsewhere", "unchanged") << disk << cancel << QString() << false << false;

        row("appended", "unsaved") << disk << reload << QString() << true << false;
        row("renamed over", "unsaved") << disk << overwrite << QString() << false << true;
        row("removed", "unsaved") << QString() << 0 << gone << false << false;
        row("made unreadable", "unsaved") << QString() << 0 << unreadable << false << false;
        row("link elsewhere", "unsaved") << disk << overwrite << QString() << false << true;

        row("appended", "ctrl+s") << disk << cancel << QString() << false << false;
        row("renamed over", "ctrl+s") << disk << reload << QString() << true << false;
        row("removed", "ctrl+s") << QStringLiteral("yes_no") << -1 << QString() << false << true;
        row("made unreadable", "ctrl+s")
            << QStringLiteral("disk without reload") << cancel << QString() << false << false;
        row("link elsewhere", "ctrl+s") << disk << cancel << QString() << false << false;

        // SAVE HTML onto the page's own name, and Save in the question at
        // closing, check as Ctrl+S does.
        row("link elsewhere", "save html")
            << QStringLiteral("save,disk") << cancel << QString() << false << false;
        row("appended", "close") << QStringLiteral("close,disk") << cancel << QString() << false
                                 << false;
    }

    // Another program changes the page opened from a folder that others may
    // write. Nothing it did is written over without a question, no save
    // goes where a link put at the page's name leads, and a reload is one
    // step that undo takes back.
    void change_on_disk()
    {
        QFETCH(QString, change);
        QFETCH(QString, when);
        QFETCH(QString, asked);
        QFETCH(int, answer);
        QFETCH(QString, told);
        QFETCH(bool, reloaded);
        QFETCH(bool, written);

        App app;
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("shared")));
        const QString shared = app.path(QStringLiteral("shared"));
        QCOMPARE(::chmod(native_name(shared).constData(), 0777), 0);
        const QString page = shared + QStringLiteral("/page.html");
        const QString secret = app.path(QStringLiteral("authorized_keys"));
        QVERIFY(write_file(page, opened_bytes) && write_file(secret, secret_bytes));
        app.prompts.open_names = { page };
        app.builder->open_file();
        QCOMPARE(app.builder->current_page(), page);
        if (when != QLatin1String("unchanged"))
            app.pane().insert_at_cursor(typed);
        app.set_cursor(5);
        const QString before = app.text();

        QByteArray left; // what the other program leaves at the name
        std::optional<ModesObeyed> modes;
        if (change == QLatin1String("appended")) {
            QVERIFY(append_file(page, "<!-- change -->\n"));
            left = opened_bytes + "<!-- change -->\n";
        } else if (change == QLatin1String("renamed over")) {
            QVERIFY(write_file(shared + QStringLiteral("/.new"), other_bytes));
            QVERIFY(::rename(native_name(shared + QStringLiteral("/.new")).constData(),
                        native_name(page).constData())
                == 0);
            left = other_bytes;
        } else if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(page));
        } else if (change == QLatin1String("made unreadable")) {
            QCOMPARE(::chmod(native_name(page).constData(), 0), 0);
            modes.emplace();
            left = opened_bytes;
        } else {
            // As another account would: ln -s ... .x && mv -f .x page.html
            const QString link = shared + QStringLiteral("/.x");
            QCOMPARE(::symlink(native_name(secret).constData(), native_name(link).constData()), 0);
            uid_t uid = 0;
            gid_t gid = 0;
            if (::geteuid() == 0 && pagewright::testing::unprivileged_account(uid, gid))
                QCOMPARE(::lchown(native_name(link).constData(), uid, gid), 0);
            QCOMPARE(::rename(native_name(link).constData(), native_name(page).constData()), 0);
            left = secret_bytes;
        }

        if (answer == -1)
            app.prompts.yes_no = { true };
        else
            app.prompts.disk_answers = { DiskAnswer(answer) };
        // The commands run at once, before the watcher has had a word.
        if (when == QLatin1String("ctrl+s")) {
            app.builder->save_to_current_page();
        } else if (when == QLatin1String("save html")) {
            app.prompts.save_names = { page };
            app.builder->save();
        } else if (when == QLatin1String("close")) {
            app.prompts.close_answers = { CloseAnswer::save };
            QVERIFY(!app.root->close());
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(
                app.prompts.asked.size() > 1 || !app.prompts.warnings_in_passing.isEmpty(), 5000);
            // Once told, nothing more is said of the same change.
            QTest::qWait(300);
        }

        QStringList kinds;
        for (const auto &question : app.prompts.asked) {
            if (question.kind != QLatin1String("open"))
                kinds.append(question.kind);
        }
        QCOMPARE(kinds, asked.isEmpty() ? QStringList() : asked.split(u','));
        if (change == QLatin1String("link elsewhere") && !asked.isEmpty())
            QVERIFY2(app.prompts.asked.last().prompt.contains(secret),
                qPrintable(app.prompts.asked.last().prompt));
        QCOMPARE(app.prompts.warnings_in_passing.size(), told.isEmpty() ? 0 : 1);
        if (!told.isEmpty())
            QVERIFY2(app.prompts.warnings_in_passing.first().contains(told),
                qPrintable(app.prompts.warnings_in_passing.first()));
        QCOMPARE(app.prompts.warnings, QStringList());
        modes.reset();

        const QString on_disk = QString::fromUtf8(left);
        if (reloaded) {
            QCOMPARE(app.text(), on_disk);
            QVERIFY(!app.builder->has_unsaved_text());
            // Kept where it was: the change lies after it.
            if (change == QLatin1String("appended"))
                QCOMPARE(app.cursor(), 5);
            app.pane().undo();
            QCOMPARE(app.text(), before);
        } else {
            QCOMPARE(app.text(), before);
        }
        // The file the link leads to never receives the page.
        QCOMPARE(read_file(secret), secret_bytes);
        if (written) {
            QVERIFY(!QFileInfo(page).isSymLink());
            QCOMPARE(read_file(page), encode_page(before));
        } else if (change == QLatin1String("removed")) {
            QVERIFY(!QFileInfo::exists(page));
        } else {
            QCOMPARE(read_file(page), left);
            QCOMPARE(QFileInfo(page).isSymLink(), change == QLatin1String("link elsewhere"));
        }
    }

    void planted_file_in_a_sticky_folder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("folder"); // "sticky", "sticky, the planter's" or "shared"
        QTest::addColumn<bool>("written");
        QTest::newRow("robustness: preview.html of another account in a sticky folder")
            << QStringLiteral("preview.html") << QStringLiteral("sticky") << false;
        QTest::newRow("robustness: config.txt of another account in a sticky folder")
            << QStringLiteral("config.txt") << QStringLiteral("sticky") << false;
        QTest::newRow("robustness: page.html of another account in a sticky folder")
            << QStringLiteral("page.html") << QStringLiteral("sticky") << false;
        QTest::newRow("nominal: preview.html of the sticky folder's owner")
            << QStringLiteral("preview.html") << QStringLiteral("sticky, the planter's") << true;
        QTest::newRow("nominal: preview.html of another account in a folder not sticky")
            << QStringLiteral("preview.html") << QStringLiteral("shared") << true;
    }
    // Started in a folder such as /tmp, where another account has left a
    // file anyone may write under the name that a command writes: PREVIEW,
    // the close and SAVE HTML leave it alone, and the first two say why.
    void planted_file_in_a_sticky_folder()
    {
        QFETCH(QString, name);
        QFETCH(QString, folder);
        QFETCH(bool, written);
        uid_t planter = 0;
        gid_t group = 0;
        if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(planter, group))
            QSKIP("only root can leave a file of another account");
        App app;
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("tmp")));
        const QString tmp = app.path(QStringLiteral("tmp"));
        QCOMPARE(
            ::chmod(native_name(tmp).constData(), folder == QLatin1String("shared") ? 0777 : 01777),
            0);
        if (folder == QLatin1String("sticky, the planter's"))
            QCOMPARE(::chown(native_name(tmp).constData(), planter, group), 0);
        const QString planted = tmp + u'/' + name;
        const QByteArray planted_bytes = "<p>the other account's file</p>\n";
        QVERIFY(write_file(planted, planted_bytes));
        QCOMPARE(::chown(native_name(planted).constData(), planter, group), 0);
        QCOMPARE(::chmod(native_name(planted).constData(), 0666), 0);
        QVERIFY(QDir::setCurrent(tmp));
        app.pane().insert_at_cursor(typed);

        QString refusal;
        if (name == QLatin1String("preview.html")) {
            app.builder->preview();
            refusal = QStringLiteral("Preview: The preview could not be written to %1:\n");
        } else if (name == QLatin1String("page.html")) {
            app.prompts.save_names = { planted };
            app.builder->save();
            refusal = QStringLiteral("Save HTML: The page was not saved to %1:\n");
        } else {
            app.builder->on_closing();
        }
        const QString reason = QStringLiteral("Not written: the file belongs to another account "
                                              "and lies in a folder that anyone may write");
        if (written || refusal.isEmpty())
            QCOMPARE(app.prompts.warnings, QStringList());
        else
            QCOMPARE(app.prompts.warnings, QStringList { refusal.arg(planted) + reason });
        if (name == QLatin1String("preview.html"))
            QCOMPARE(app.prompts.browser_addresses.size(), written ? 1 : 0);
        if (written) {
            QVERIFY(read_file(planted) != planted_bytes);
        } else {
            QCOMPARE(read_file(planted), planted_bytes);
            struct stat st
            {
            };
            QCOMPARE(::stat(native_name(planted).constData(), &st), 0);
            QCOMPARE(st.st_uid, planter);
        }
    }

    void link_put_in_place_while_asking_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("warning"); // what the save says, or none
        QTest::newRow("robustness: removed, then a link put there")
            << QStringLiteral("removed") << QString();
        QTest::newRow("robustness: appended, then a link put there")
            << QStringLiteral("appended")
            << QStringLiteral("The name led to another file by the time the page was written");
    }
    // The user agrees to save over a change while another account puts a
    // link at the page's name: the save does not go where the link leads.
    void link_put_in_place_while_asking()
    {
        QFETCH(QString, change);
        QFETCH(QString, warning);
        pagewright::testing::BasicApp<MeddlingPrompter> app;
        QCOMPARE(::chmod(native_name(app.dir.path()).constData(), 0777), 0);
        const QString page = app.path(QStringLiteral("page.html"));
        const QString secret = app.path(QStringLiteral("authorized_keys"));
        QVERIFY(write_file(page, opened_bytes) && write_file(secret, secret_bytes));
        app.prompts.open_names = { page };
        app.builder->open_file();
        app.pane().insert_at_cursor(typed);
        if (change == QLatin1String("removed")) {
            QVERIFY(QFile::remove(page));
            app.prompts.yes_no = { true };
        } else {
            QVERIFY(append_file(page, "<!-- change -->\n"));
            app.prompts.disk_answers = { DiskAnswer::overwrite };
        }
        app.prompts.meanwhile = [&] {
            QFile::remove(page);
            QVERIFY(QFile::link(secret, page));
        };
        app.builder->save_to_current_page();
        QCOMPARE(read_file(secret), secret_bytes);
        if (warning.isEmpty()) {
            QCOMPARE(app.prompts.warnings, QStringList());
            QVERIFY(!QFileInfo(page).isSymLink());
            QCOMPARE(read_file(page), encode_page(app.text()));
        } else {
            QCOMPARE(app.prompts.warnings.size(), 1);
            QVERIFY2(app.prompts.warnings.first().contains(warning),
                qPrintable(app.prompts.warnings.first()));
            QVERIFY(app.builder->has_unsaved_text());
        }
    }

    // The question may come up while the user types: the keys that follow
    // go nowhere, Escape alone answers it, with Cancel.
    void question_is_not_answered_by_typing()
    {
        QWidget window;
        window.show();
        QtPrompter prompter(&window);
        bool open_after_typing = false;
        QTimer poll;
        poll.setInterval(20);
        connect(&poll, &QTimer::timeout, this, [&] {
            QWidget *question = QApplication::activeModalWidget();
            if (!question)
                return;
            poll.stop();
            for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space, Qt::Key_R,
                     Qt::Key_O, Qt::Key_Tab, Qt::Key_Space })
                QTest::keyClick(question, key);
            open_after_typing = QApplication::activeModalWidget() == question;
            QTest::keyClick(question, Qt::Key_Escape);
        });
        poll.start();
        QCOMPARE(prompter.ask_about_disk_change(QStringLiteral("Pagewright"),
                     QStringLiteral("page.html was changed on disk."), true),
            DiskAnswer::cancel);
        QVERIFY(open_after_typing);
    }

    // The page's own saves, and a touch that changes no byte, are no change:
    // a save after them asks nothing.
    void own_saves_and_touches_ask_nothing()
    {
        App app;
        const QString page = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(page, opened_bytes));
        app.prompts.open_names = { page };
        app.builder->open_file();
        for (int round = 0; round < 3; ++round) {
            app.pane().insert_at_cursor(typed);
            app.builder->save_to_current_page();
            QCOMPARE(read_file(page), encode_page(app.text()));
            QTest::qWait(200);
        }
        const timespec times[2] = { { 0, UTIME_NOW }, { 0, UTIME_NOW } };
        QCOMPARE(::utimensat(AT_FDCWD, native_name(page).constData(), times, 0), 0);
        QCOMPARE(::chmod(native_name(page).constData(), 0640), 0);
        QTest::qWait(300);
        app.pane().insert_at_cursor(typed);
        app.builder->save_to_current_page();
        QCOMPARE(app.prompts.asked.size(), 1); // the open dialog alone
        QCOMPARE(app.prompts.warnings_in_passing, QStringList());
        QCOMPARE(read_file(page), encode_page(app.text()));
    }
};

QTEST_MAIN(TestPageOnDisk)
#include "tst_page_on_disk.moc"
