#include "content/page_template.h"
#include "files/page_file.h"
#include "fixture.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QTextDocument>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::ScriptedPrompter;

namespace {

bool write_file(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

QByteArray read_file(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<unreadable>";
    return f.readAll();
}

// Bytes written the way this platform writes line ends.
QByteArray native(QByteArray lf_bytes)
{
    return lf_bytes.replace("\n", native_line_end().toUtf8());
}

// Everything about the editor that a command must leave alone.
struct EditorState
{
    QString text;
    int cursor;
    int anchor;
    int undo_steps;
    int redo_steps;

    explicit EditorState(const App &app)
        : text(app.text())
        , cursor(app.pane().textCursor().position())
        , anchor(app.pane().textCursor().anchor())
        , undo_steps(app.pane().document()->availableUndoSteps())
        , redo_steps(app.pane().document()->availableRedoSteps())
    {
    }
    bool operator==(const EditorState &o) const
    {
        return text == o.text && cursor == o.cursor && anchor == o.anchor
            && undo_steps == o.undo_steps && redo_steps == o.redo_steps;
    }
};

// A state with history both ways and a selection, which a careless command
// would disturb.
void stir(App &app)
{
    app.pane().insert_at_cursor(QStringLiteral("<p>one</p>"));
    app.pane().insert_at_cursor(QStringLiteral("<p>two</p>"));
    app.pane().undo();
    app.set_cursor(5, 2);
}

// Records, at the moment the browser is asked for, what the file behind the
// address holds: it must already be complete and closed.
class FileReadingPrompter : public ScriptedPrompter
{
public:
    QList<QByteArray> contents_seen;

    void open_browser(const QString &address) override
    {
        ScriptedPrompter::open_browser(address);
        contents_seen.append(read_file(QUrl(address).toLocalFile()));
    }
};

using PreviewApp = pagewright::testing::BasicApp<FileReadingPrompter>;

} // namespace

class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:
    void open_then_save_round_trip_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("editor"); // the editor text read whole after opening
        QTest::addColumn<QByteArray>("saved"); // in LF form; written with the platform's ends

        QTest::newRow("nominal: LF")
            << QByteArray("<p>a</p>\n<p>b</p>\n") << QStringLiteral("<p>a</p>\n<p>b</p>\n\n")
            << QByteArray("<p>a</p>\n<p>b</p>\n\n");
        QTest::newRow("nominal: CR LF")
            << QByteArray("<p>a</p>\r\n<p>b</p>\r\n") << QStringLiteral("<p>a</p>\n<p>b</p>\n\n")
            << QByteArray("<p>a</p>\n<p>b</p>\n\n");
        QTest::newRow("nominal: lone CR")
            << QByteArray("<p>a</p>\r<p>b</p>\r") << QStringLiteral("<p>a</p>\n<p>b</p>\n\n")
            << QByteArray("<p>a</p>\n<p>b</p>\n\n");
        QTest::newRow("nominal: mixed ends and blank lines")
            << QByteArray("a\r\n\r\nb\r\rc\n") << QStringLiteral("a\n\nb\n\nc\n\n")
            << QByteArray("a\n\nb\n\nc\n\n");
        QTest::newRow("nominal: byte-order mark")
            << QByteArray("\xEF\xBB\xBF<html>\n") << QStringLiteral("\uFEFF<html>\n\n")
            << QByteArray("\xEF\xBB\xBF<html>\n\n");
        QTest::newRow("nominal: non-breaking spaces") << QByteArray("a\xC2\xA0\xC2\xA0"
                                                                    "b&nbsp;\n")
                                                      << QStringLiteral("a\u00A0\u00A0b&nbsp;\n\n")
                                                      << QByteArray("a\xC2\xA0\xC2\xA0"
                                                                    "b&nbsp;\n\n");
        QTest::newRow("nominal: emoji and accents")
            << QByteArray("<h1>\xF0\x9F\x98\x80 caf\xC3\xA9</h1>\n")
            << QStringLiteral("<h1>😀 café</h1>\n\n")
            << QByteArray("<h1>\xF0\x9F\x98\x80 caf\xC3\xA9</h1>\n\n");
        QTest::newRow("nominal: empty file")
            << QByteArray() << QStringLiteral("\n") << QByteArray("\n");
        QTest::newRow("nominal: no final line end")
            << QByteArray("<p>x</p>") << QStringLiteral("<p>x</p>\n") << QByteArray("<p>x</p>\n");
        QTest::newRow("robustness: tabs, trailing spaces, line separator")
            << QByteArray("\t<p>  \xE2\x80\xA8</p>  \n")
            << QStringLiteral("\t<p>  \u2028</p>  \n\n")
            << QByteArray("\t<p>  \xE2\x80\xA8</p>  \n\n");
    }
    void open_then_save_round_trip()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, editor);
        QFETCH(QByteArray, saved);
        App app;
        const QString source = app.path(QStringLiteral("in.html"));
        const QString target = app.path(QStringLiteral("out.html"));
        QVERIFY(write_file(source, file));
        app.prompts.open_names = { source };
        app.prompts.save_names = { target };

        app.builder->open_file();
        QCOMPARE(app.text(), editor);
        QCOMPARE(app.cursor(), editor.size() - 1);

        app.builder->save();
        QCOMPARE(read_file(target), native(saved));
        QVERIFY(app.prompts.warnings.isEmpty());
        QCOMPARE(app.prompts.asked.size(), 2);
        QCOMPARE(app.prompts.asked[0].kind, QStringLiteral("open"));
        QCOMPARE(app.prompts.asked[0].prompt, QStringLiteral("HTML files (*.html)"));
        QCOMPARE(app.prompts.asked[1].kind, QStringLiteral("save"));
        QCOMPARE(app.prompts.asked[1].prompt, QStringLiteral("html"));
    }

    void opening_can_be_undone()
    {
        App app;
        const QString before = app.text();
        QVERIFY(write_file(app.path(QStringLiteral("p.html")), "<p>loaded</p>"));
        app.prompts.open_names = { app.path(QStringLiteral("p.html")) };
        app.builder->open_file();
        QCOMPARE(app.text(), QStringLiteral("<p>loaded</p>\n"));
        // The deletion and the insertion may be one step or two.
        app.builder->undo_action();
        if (app.text() == QStringLiteral("\n"))
            app.builder->undo_action();
        QCOMPARE(app.text(), before);
    }

    void unusable_file_leaves_editor_untouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("nominal: cancelled") << QStringLiteral("cancel") << QByteArray();
        QTest::newRow("robustness: invalid UTF-8")
            << QStringLiteral("file") << QByteArray("<p>caf\xE9</p>");
        QTest::newRow("robustness: truncated sequence at the end")
            << QStringLiteral("file") << QByteArray("<p>\xE2\x82");
        QTest::newRow("robustness: missing file") << QStringLiteral("missing") << QByteArray();
        QTest::newRow("robustness: directory") << QStringLiteral("dir") << QByteArray();
    }
    void unusable_file_leaves_editor_untouched()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        App app;
        stir(app);
        const QString path = app.path(QStringLiteral("chosen.html"));
        if (kind == QLatin1String("file"))
            QVERIFY(write_file(path, content));
        else if (kind == QLatin1String("dir"))
            QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("chosen.html")));
        if (kind != QLatin1String("cancel"))
            app.prompts.open_names = { path };
        const EditorState before(app);

        app.builder->open_file();
        QVERIFY(EditorState(app) == before);
        QVERIFY(app.prompts.warnings.isEmpty());
        QCOMPARE(app.prompts.asked.size(), 1);
    }

    void save_replaces_existing_file_and_leaves_editor_alone()
    {
        App app;
        stir(app);
        const QString target = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(target, QByteArray(20000, 'o')));
        app.prompts.save_names = { target };
        const EditorState before(app);
        app.builder->save();
        QCOMPARE(read_file(target), encode_page(app.text()));
        QVERIFY(EditorState(app) == before);
        QVERIFY(app.prompts.warnings.isEmpty());
        QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files),
            QStringList({ QStringLiteral("page.html") }));
    }

    void save_cancelled_writes_nothing()
    {
        App app;
        app.builder->save();
        QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList());
        QVERIFY(app.prompts.warnings.isEmpty());
    }

    void failed_save_keeps_old_content_and_warns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        // Both fail for root too, unlike a folder without write permission.
        QTest::newRow("robustness: name of an existing folder")
            << QStringLiteral("site") << QStringLiteral("dir");
        QTest::newRow("robustness: folder that is a file")
            << QStringLiteral("notes.txt/page.html") << QStringLiteral("file-parent");
    }
    void failed_save_keeps_old_content_and_warns()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        App app;
        QDir dir(app.dir.path());
        if (kind == QLatin1String("dir")) {
            QVERIFY(dir.mkdir(name));
            QVERIFY(write_file(app.path(name + QStringLiteral("/index.html")), "kept"));
        } else {
            QVERIFY(write_file(app.path(QStringLiteral("notes.txt")), "kept"));
        }
        const QStringList listing = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QString target = app.path(name);
        app.prompts.save_names = { target };
        const EditorState before(app);

        app.builder->save();
        QCOMPARE(app.prompts.warnings.size(), 1);
        QVERIFY2(app.prompts.warnings[0].contains(QDir::toNativeSeparators(target)),
            qPrintable(app.prompts.warnings[0]));
        QCOMPARE(dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot), listing);
        if (kind == QLatin1String("dir"))
            QCOMPARE(read_file(app.path(name + QStringLiteral("/index.html"))), QByteArray("kept"));
        else
            QCOMPARE(read_file(app.path(QStringLiteral("notes.txt"))), QByteArray("kept"));
        QVERIFY(EditorState(app) == before);
    }

    void save_failing_part_way_keeps_old_file()
    {
#ifdef Q_OS_UNIX
        App app;
        const QString target = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(target, "<p>the old page</p>\n"));
        app.pane().insert_at_cursor(QString(300000, u'x'));
        app.prompts.save_names = { target };

        // A file size limit stops the write part-way, as a full disk would;
        // it binds root as well.
        rlimit old_limit {};
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &old_limit), 0);
        const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_limit;
        limit.rlim_cur = 64 * 1024;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
        app.builder->save();
        setrlimit(RLIMIT_FSIZE, &old_limit);
        std::signal(SIGXFSZ, old_handler);

        QCOMPARE(read_file(target), QByteArray("<p>the old page</p>\n"));
        QCOMPARE(app.prompts.warnings.size(), 1);
        QVERIFY(app.prompts.warnings[0].contains(QDir::toNativeSeparators(target)));
        // No half-written leftovers beside it.
        QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files),
            QStringList({ QStringLiteral("page.html") }));
#else
        QSKIP("needs a file size limit");
#endif
    }

    void preview_writes_file_then_starts_browser_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("nominal: plain") << QStringLiteral("site");
        QTest::newRow("nominal: spaces and #") << QStringLiteral("my pages #1");
        QTest::newRow("robustness: ? % and letters beyond ASCII")
            << QStringLiteral("what? 100% été Ωmega");
        QTest::newRow("robustness: shell characters") << QStringLiteral("a;b $(x) `y` 'q'");
    }
    void preview_writes_file_then_starts_browser()
    {
        QFETCH(QString, folder);
        PreviewApp app;
        QVERIFY(QDir(app.dir.path()).mkdir(folder));
        QVERIFY(QDir::setCurrent(app.dir.filePath(folder)));
        auto &pane = *app.builder->text_area;
        pane.insert_at_cursor(QStringLiteral("<p>unsaved\u00A0edit 😀</p>"));
        pane.insert_at_cursor(QStringLiteral("<p>longer text that will go</p>"));

        const QString expected_path
            = QDir::current().absoluteFilePath(QStringLiteral("preview.html"));
        app.builder->preview();
        QCOMPARE(app.prompts.browser_addresses.size(), 1);
        const QString address = app.prompts.browser_addresses[0];
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY2(url.isValid() && url.isLocalFile(), qPrintable(address));
        QVERIFY(address.startsWith(QStringLiteral("file:///")));
        QVERIFY(!address.contains(u' '));
        QVERIFY(url.query().isEmpty() && url.fragment().isEmpty());
        QCOMPARE(url.toLocalFile(), expected_path);
        QCOMPARE(app.prompts.contents_seen[0], encode_page(pane.whole_text()));

        // A second preview rewrites the same file whole with the newer text.
        pane.undo();
        const int undo_steps = pane.document()->availableUndoSteps();
        const int redo_steps = pane.document()->availableRedoSteps();
        const QString text = pane.whole_text();
        app.builder->preview();
        QCOMPARE(app.prompts.browser_addresses.size(), 2);
        QCOMPARE(app.prompts.browser_addresses[1], address);
        QCOMPARE(app.prompts.contents_seen[1], encode_page(text));
        QCOMPARE(read_file(expected_path), encode_page(text));
        QCOMPARE(pane.whole_text(), text);
        QCOMPARE(pane.document()->availableUndoSteps(), undo_steps);
        QCOMPARE(pane.document()->availableRedoSteps(), redo_steps);
        QVERIFY(app.prompts.warnings.isEmpty());
        QVERIFY(app.prompts.asked.isEmpty());
    }

    void preview_of_empty_editor_holds_one_line_end()
    {
        App app;
        app.builder->undo_action();
        QCOMPARE(app.text(), QStringLiteral("\n"));
        app.builder->preview();
        QCOMPARE(read_file(app.path(QStringLiteral("preview.html"))), native("\n"));
    }

    void preview_that_cannot_be_written_starts_no_browser()
    {
        App app;
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("preview.html")));
        const EditorState before(app);
        app.builder->preview();
        QVERIFY(app.prompts.browser_addresses.isEmpty());
        QVERIFY(app.prompts.warnings.isEmpty());
        QVERIFY(QFileInfo(app.path(QStringLiteral("preview.html"))).isDir());
        QVERIFY(EditorState(app) == before);
    }

    void reference_address_is_exact()
    {
        App app;
        stir(app);
        const EditorState before(app);
        app.builder->open_resource();
        QCOMPARE(app.prompts.browser_addresses,
            QStringList({ QStringLiteral("https://developer.mozilla.org/en-US/docs/Web/HTML") }));
        QVERIFY(EditorState(app) == before);
        QVERIFY(app.prompts.asked.isEmpty());
    }
};

QTEST_MAIN(TestFileCommands)
#include "tst_file_commands.moc"
