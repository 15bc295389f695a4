// The desktop's default web browser, as GIO finds it, started by real clicks
// on the control bar. The desktop is a test-local one: its own mimeapps.list
// and desktop entries, set up in main() before GIO first reads them.

#include "app/builder.h"
#include "file_helpers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <memory>

#include <unistd.h>

using namespace pagewright;

using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

// A stand-in browser: it records its arguments in `record_dir`/arguments,
// then keeps running, as a browser does, until `record_dir`/release appears
// (or half a minute has passed), and says so in `record_dir`/done.
bool write_recorder(const QString &script, const QString &record_dir)
{
    const QByteArray dir = record_dir.toUtf8();
    const QByteArray text = "#!/bin/sh\n"
                            "printf '%s\\n' \"$@\" > '"
        + dir + "/arguments.part' && mv '" + dir + "/arguments.part' '" + dir
        + "/arguments'\n"
          "i=0\n"
          "while [ ! -e '"
        + dir
        + "/release' ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i + 1)); done\n"
          "touch '"
        + dir + "/done'\n";
    return QDir().mkpath(record_dir) && write_file(script, text)
        && QFile::setPermissions(script, QFile::permissions(script) | QFile::ExeOwner);
}

bool write_desktop_entry(const QString &path, const QString &program)
{
    return write_file(path,
        "[Desktop Entry]\nType=Application\nName=Recorder\nExec=\"" + program.toUtf8()
            + "\" %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;text/html;\n");
}

// The desktop the test runs in: `root`/config holds mimeapps.list, which makes
// recorder.desktop the handler of web addresses; a decoy that also handles
// them, and would come first without that default, stands beside it.
bool set_up_desktop(const QString &root)
{
    const QString config = root + QStringLiteral("/config");
    const QString applications = root + QStringLiteral("/data/applications");
    const QString empty = root + QStringLiteral("/empty");
    if (!QDir().mkpath(config) || !QDir().mkpath(applications) || !QDir().mkpath(empty))
        return false;
    if (!write_recorder(root + QStringLiteral("/recorder"), root + QStringLiteral("/gio"))
        || !write_recorder(root + QStringLiteral("/decoy"), root + QStringLiteral("/decoy-record"))
        || !write_recorder(root + QStringLiteral("/browser"), root + QStringLiteral("/env")))
        return false;
    if (!write_desktop_entry(
            applications + QStringLiteral("/recorder.desktop"), root + QStringLiteral("/recorder"))
        || !write_desktop_entry(
            applications + QStringLiteral("/aaa-decoy.desktop"), root + QStringLiteral("/decoy")))
        return false;
    if (!write_file(config + QStringLiteral("/mimeapps.list"),
            "[Default Applications]\n"
            "x-scheme-handler/https=recorder.desktop\n"
            "x-scheme-handler/http=recorder.desktop\n"))
        return false;
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toUtf8());
    // Copies of unsaved text stay out of the user's state folder.
    qputenv("XDG_STATE_HOME", (root + QStringLiteral("/state")).toUtf8());
    // Nothing of the machine's own desktop takes part.
    qputenv("XDG_CONFIG_DIRS", empty.toUtf8());
    qputenv("XDG_DATA_DIRS", empty.toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    qunsetenv("BROWSER");
    return true;
}

// Children of this process that have ended and were never waited for.
QStringList zombie_children()
{
    QStringList zombies;
    const QString me = QString::number(::getpid());
    const QStringList pids
        = QDir(QStringLiteral("/proc")).entryList({ QStringLiteral("[0-9]*") }, QDir::Dirs);
    for (const QString &pid : pids) {
        const QByteArray stat = read_file(QStringLiteral("/proc/%1/stat").arg(pid));
        // "pid (name) state ppid ...", where the name may hold anything.
        const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields[0] == "Z" && fields[1] == me.toLatin1())
            zombies.append(pid);
    }
    return zombies;
}

} // namespace

class TestDefaultBrowser : public QObject
{
    Q_OBJECT

public:
    explicit TestDefaultBrowser(QString desktop)
        : desktop_(std::move(desktop))
    {
    }

private slots:
    void click_starts_the_default_browser_data()
    {
        QTest::addColumn<QString>("button");
        // "preview" for the preview file's address; GIO hands a browser whose
        // entry takes %u the local path of a file address, by its own rules.
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("browser"); // BROWSER, unset when empty; "@": the test's
        QTest::addColumn<QString>("started"); // whose record gets the address

        QTest::newRow("nominal: PREVIEW")
            << QStringLiteral("🌐 PREVIEW") << QStringLiteral("preview") << QString()
            << QStringLiteral("gio");
        QTest::newRow("nominal: HTML RESOURCE")
            << QStringLiteral("📚 HTML RESOURCE")
            << QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML") << QString()
            << QStringLiteral("gio");
        QTest::newRow("nominal: BROWSER comes first")
            << QStringLiteral("🌐 PREVIEW") << QStringLiteral("preview") << QStringLiteral("@")
            << QStringLiteral("env");
        QTest::newRow("robustness: BROWSER names nothing that starts")
            << QStringLiteral("📚 HTML RESOURCE")
            << QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML")
            << QStringLiteral("/nonexistent/browser:no-such-browser %s") << QStringLiteral("gio");
    }
    void click_starts_the_default_browser()
    {
        QFETCH(QString, button);
        QFETCH(QString, address);
        QFETCH(QString, browser);
        QFETCH(QString, started);
        const QStringList records
            = { QStringLiteral("gio"), QStringLiteral("env"), QStringLiteral("decoy-record") };
        for (const QString &record : records) {
            for (const char *name : { "arguments", "release", "done" })
                QFile::remove(desktop_ + u'/' + record + u'/' + QLatin1String(name));
        }
        if (!browser.isEmpty())
            qputenv(
                "BROWSER", browser.replace(u'@', desktop_ + QStringLiteral("/browser")).toUtf8());
        const auto restore = qScopeGuard([] { qunsetenv("BROWSER"); });

        // Spaces and '#' in the path, to show the address stays one argument.
        QTemporaryDir work(QDir::tempPath() + QStringLiteral("/my pages #1-XXXXXX"));
        const QString old_cwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(work.path()));
        const auto back = qScopeGuard([&] { QDir::setCurrent(old_cwd); });
        QWidget root;
        // The real prompter, so the real browser lookup.
        ProfessionalHTMLBuilder builder(&root);
        root.show();
        QVERIFY(QTest::qWaitForWindowExposed(&root));
        QPushButton *clicked = nullptr;
        for (QPushButton *b : root.findChildren<QPushButton *>()) {
            if (b->text() == button)
                clicked = b;
        }
        QVERIFY(clicked);
        const QString preview_file = work.filePath(QStringLiteral("preview.html"));
        if (address == QLatin1String("preview"))
            address = started == QLatin1String("env")
                ? QUrl::fromLocalFile(preview_file).toString(QUrl::FullyEncoded)
                : preview_file;

        QTest::mouseClick(clicked, Qt::LeftButton);
        const QString record = desktop_ + u'/' + started;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record + QStringLiteral("/arguments")), 20000);
        QCOMPARE(
            QString::fromUtf8(read_file(record + QStringLiteral("/arguments"))), address + u'\n');
        // The browser is still running: nothing waited for it.
        QVERIFY(!QFile::exists(record + QStringLiteral("/done")));

        QVERIFY(write_file(record + QStringLiteral("/release"), ""));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(record + QStringLiteral("/done")), 20000);
        for (const QString &other : records) {
            if (other != started)
                QVERIFY2(!QFile::exists(desktop_ + u'/' + other + QStringLiteral("/arguments")),
                    qPrintable(other));
        }
        // Whatever was started is reaped, or was never this process's child.
        QTRY_COMPARE_WITH_TIMEOUT(zombie_children(), QStringList(), 10000);
    }

private:
    QString desktop_;
};

int main(int argc, char *argv[])
{
    // GIO reads the desktop's settings once, at its first lookup, so they are
    // set before anything else happens.
    QTemporaryDir desktop;
    if (!desktop.isValid() || !set_up_desktop(desktop.path()))
        return 1;
    QApplication application(argc, argv);
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestDefaultBrowser test(desktop.path());
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_default_browser.moc"
