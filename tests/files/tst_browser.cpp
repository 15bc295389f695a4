#include "files/browser.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace pagewright;

namespace {

using Commands = QList<BrowserCommand>;

const QString file_address
    = QStringLiteral("file:///home/me/a;b/$(rm -rf x)/`id`/my%20pages/preview.html");

} // namespace

Q_DECLARE_METATYPE(BrowserCommand)

class TestBrowser : public QObject
{
    Q_OBJECT

private slots:
    void browser_variable_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<Commands>("commands");
        const QString a = file_address;

        QTest::newRow("nominal: program alone gets the address last")
            << QStringLiteral("firefox") << Commands { { QStringLiteral("firefox"), { a } } };
        QTest::newRow("nominal: %s placeholder")
            << QStringLiteral("firefox --new-tab %s")
            << Commands { { QStringLiteral("firefox"), { QStringLiteral("--new-tab"), a } } };
        QTest::newRow("nominal: placeholder inside a word")
            << QStringLiteral("browse --url=%s --x")
            << Commands { { QStringLiteral("browse"),
                   { QStringLiteral("--url=") + a, QStringLiteral("--x") } } };
        QTest::newRow("nominal: list tried in order")
            << QStringLiteral("w3m:firefox %s")
            << Commands { { QStringLiteral("w3m"), { a } }, { QStringLiteral("firefox"), { a } } };
        QTest::newRow("nominal: path with spaces and no placeholder")
            << QStringLiteral("/tmp/my tools/record browser")
            << Commands { { QStringLiteral("/tmp/my tools/record browser"), { a } } };
        QTest::newRow("nominal: quoted program with a space")
            << QStringLiteral("'/opt/my browser/run' \"--profile=a b\" %s")
            << Commands { { QStringLiteral("/opt/my browser/run"),
                   { QStringLiteral("--profile=a b"), a } } };
        QTest::newRow("nominal: %% is a percent sign")
            << QStringLiteral("b --zoom=100%% %s")
            << Commands { { QStringLiteral("b"), { QStringLiteral("--zoom=100%"), a } } };
        QTest::newRow("robustness: empty value") << QString() << Commands {};
        QTest::newRow("robustness: empty entries skipped")
            << QStringLiteral("::firefox: :") << Commands { { QStringLiteral("firefox"), { a } } };
        QTest::newRow("robustness: open quote skips the entry") << QStringLiteral(
            "'broken %s:firefox") << Commands { { QStringLiteral("firefox"), { a } } };
    }
    void browser_variable()
    {
        QFETCH(QString, value);
        QFETCH(Commands, commands);
        QCOMPARE(browser_variable_commands(value, file_address), commands);
    }

    void launch_hands_address_as_one_argument_without_shell_data()
    {
        QTest::addColumn<QString>("browser"); // "@" stands for the recording script's path
        QTest::addColumn<QString>("arguments"); // "@" stands for the address
        QTest::newRow("nominal: command line after one that cannot start") << QStringLiteral(
            "/nonexistent/browser %s:'@' --new-tab %s") << QStringLiteral("2\n--new-tab\n@\n");
        QTest::newRow("nominal: program path with spaces")
            << QStringLiteral("@") << QStringLiteral("1\n@\n");
    }
    void launch_hands_address_as_one_argument_without_shell()
    {
#ifdef Q_OS_UNIX
        QFETCH(QString, browser);
        QFETCH(QString, arguments);
        QTemporaryDir dir;
        const QString old_cwd = QDir::currentPath();
        const QByteArray old_browser = qgetenv("BROWSER");
        const bool had_browser = qEnvironmentVariableIsSet("BROWSER");
        const auto restore = qScopeGuard([&] {
            if (had_browser)
                qputenv("BROWSER", old_browser);
            else
                qunsetenv("BROWSER");
            QDir::setCurrent(old_cwd);
        });
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("my tools")));
        const QByteArray log = dir.filePath(QStringLiteral("arguments.txt")).toUtf8();
        const QString script = dir.filePath(QStringLiteral("my tools/record-browser"));
        {
            QFile f(script);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\n{ echo \"$#\"; printf '%s\\n' \"$@\"; } > \"" + log
                + ".part\" && mv \"" + log + ".part\" \"" + log + "\"\n");
            f.close();
            QVERIFY(f.setPermissions(f.permissions() | QFile::ExeOwner));
        }
        qputenv("BROWSER", QString(browser).replace(u'@', script).toUtf8());

        const QString address = QStringLiteral("file://") + dir.path()
            + QStringLiteral("/a;b/$(touch pwned)/`touch pwned2`/preview.html");
        launch_browser(address);

        QTRY_VERIFY(QFile::exists(QString::fromUtf8(log)));
        QFile f(QString::fromUtf8(log));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(f.readAll()), arguments.replace(u'@', address));
        QVERIFY(!QFile::exists(QStringLiteral("pwned")));
        QVERIFY(!QFile::exists(QStringLiteral("pwned2")));
#else
        QSKIP("uses a shell script as the browser");
#endif
    }
};

QTEST_GUILESS_MAIN(TestBrowser)
#include "tst_browser.moc"
