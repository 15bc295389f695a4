/*
 * Drives the builder's open, save, preview, close and reference commands through the App fixture.
 * The fixture's scripted prompter supplies the chosen names and answers, and records each dialog
 * asked, each warning and each browser address. Each test prepares the disk — odd line ends, bytes
 * that are not UTF-8, pipes, sockets, devices, links, other owners, full or read-only file systems
 * — runs one command, and compares the bytes on disk, the exact warning and an EditorState taken
 * beforehand. Tests that need root skip without it, and two of them rerun this same program as
 * another account through the child options that main() checks before anything else.
 */
#include "content/page_template.h"
#include "file_faults.h"
#include "file_helpers.h"
#include "files/file_io.h"
#include "files/page_file.h"
#include "fixture.h"
#include "flush_hooks.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextStream>
#include <QUrl>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pagewright;
using namespace std::chrono_literals;
using pagewright::testing::App;
using pagewright::testing::EditorState;
using pagewright::testing::FileSizeLimit;
using pagewright::testing::PipeWatchdog;
using pagewright::testing::ScratchFileSystem;
using pagewright::testing::ScriptedPrompter;

using pagewright::testing::append_file;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

// Path as the bytes the POSIX calls below take, in the file system's encoding.
QByteArray native_name(const QString &path) { return QFile::encodeName(path); }

// stat() follows symbolic links and lstat() reads the link itself. If the call fails, st_mode is 0
// and the other fields stay zero from the value-initialisation.
struct stat status_of(const QString &path, bool follow = true)
{
    struct stat st
    {
    };
    const QByteArray name = native_name(path);
    if ((follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0)
        st.st_mode = 0;
    return st;
}

// The system's text for an errno value, which the expected warnings hold after the path.
QString os_reason(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

// The last sentence of a save warning when an existing file was left as it was.
const QString kept_sentence = QStringLiteral("The file there still holds its earlier text.");

// What the save run as another account adds to the template.
const QString unprivileged_edit = QStringLiteral("<p>saved by another account</p>");
// main() looks for one of these as argv[1], with the path as argv[2].
const char *const save_as_child_option = "--save-as-child";
const char *const write_in_folder_option = "--write-in-folder";

// The child side of the unprivileged save: a whole application that saves
// to the path it is given and prints its warnings.
int save_as_child(int argc, char **argv)
{
    // The child is a separate process with no application yet, so it builds its own before the
    // fixture.
    QApplication application(argc, argv);
    App app;
    app.pane().insert_at_cursor(unprivileged_edit);
    // The path comes from the command line in local 8-bit encoding, as the parent passed it.
    app.prompts.save_names = { QString::fromLocal8Bit(argv[2]) };
    app.builder->save();
    // Nothing is printed when there was no warning; the parent compares this output exactly.
    QTextStream(stdout) << app.prompts.warnings.join(u'\n');
    return 0;
}

// The child side of the planted links: a whole application working in the
// folder it is given previews, saves there as page.html and closes, and
// prints its warnings.
int write_in_folder_child(int argc, char **argv)
{
    QApplication application(argc, argv);
    App app;
    // Exit code 2 if the folder cannot be entered; the parent expects 0.
    if (!QDir::setCurrent(QString::fromLocal8Bit(argv[2])))
        return 2;
    app.pane().insert_at_cursor(unprivileged_edit);
    // The preview and the close write into the current folder (preview.html and config.txt, as
    // writing_keeps_what_the_file_is shows), so the working folder is what puts them in the shared
    // folder.
    app.builder->preview();
    app.prompts.save_names = { QDir::current().filePath(QStringLiteral("page.html")) };
    app.builder->save();
    app.builder->on_closing();
    QTextStream(stdout) << app.prompts.warnings.join(u'\n');
    return 0;
}

// Bytes written the way this platform writes line ends.
QByteArray native(QByteArray lf_bytes)
{
    // Replaces every "\n" with native_line_end(); where that is "\r\n", "a\nb\n" becomes
    // "a\r\nb\r\n".
    return lf_bytes.replace("\n", native_line_end().toUtf8());
}

// A state with history both ways and a selection, which a careless command
// would disturb.
void stir(App &app)
{
    // Two inserts and one undo leave both an undo and a redo step; set_cursor(5, 2) then selects
    // positions 2 to 5 with the cursor at 5.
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
    // One entry per browser request, in step with browser_addresses.
    QList<QByteArray> contents_seen;

    // The base call records the address first; the file is then read through the address's local
    // path, at the moment the browser would open it.
    void open_browser(const QString &address) override
    {
        ScriptedPrompter::open_browser(address);
        contents_seen.append(read_file(QUrl(address).toLocalFile()));
    }
};

using PreviewApp = pagewright::testing::BasicApp<FileReadingPrompter>;

// A socket bound to a path, for as long as it lives.
class LocalSocket
{
public:
    // The path must fit in sun_path with room for a terminating zero, which the zeroed address
    // already holds. If socket() fails or the name is too long, bound_ stays false and nothing is
    // bound.
    explicit LocalSocket(const QString &path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        if (fd_ >= 0 && size_t(name.size()) < sizeof address.sun_path) {
            std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
            bound_ = ::bind(fd_, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
        }
    }
    ~LocalSocket()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would close the same descriptor twice.
    LocalSocket(const LocalSocket &) = delete;
    LocalSocket &operator=(const LocalSocket &) = delete;

    bool bound() const { return bound_; }

private:
    // -1 when socket() failed; the destructor then closes nothing.
    int fd_;
    bool bound_ = false;
};

} // namespace

// Slots share no state: each builds its own App in its own scratch folder, app.dir.
class TestFileCommands : public QObject
{
    Q_OBJECT

private slots:
    // Fixes the default QLocale before any test, so that messages formatted with it read the same
    // on any machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    // editor: the pane's text after opening, or empty for "same as decode_page(file)". saved: the
    // bytes expected after each of the three saves.
    void open_then_save_keeps_the_bytes_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("editor"); // the editor text read whole after opening
        QTest::addColumn<QByteArray>("saved"); // by every save, the first included

        // Pages whose editor text is their decoded text.
        const auto same = [](const char *name, const char *bytes) {
            QTest::newRow(name) << QByteArray(bytes) << QString() << QByteArray(bytes);
        };
        QTest::newRow("nominal: LF")
            << QByteArray("<p>a</p>\n<p>b</p>\n") << QStringLiteral("<p>a</p>\n<p>b</p>\n")
            << QByteArray("<p>a</p>\n<p>b</p>\n");
        QTest::newRow("nominal: CR LF")
            << QByteArray("<p>a</p>\r\n<p>b</p>\r\n") << QStringLiteral("<p>a</p>\n<p>b</p>\n")
            << QByteArray("<p>a</p>\r\n<p>b</p>\r\n");
        QTest::newRow("nominal: lone CR")
            << QByteArray("<p>a</p>\r<p>b</p>\r") << QStringLiteral("<p>a</p>\n<p>b</p>\n")
            << QByteArray("<p>a</p>\r<p>b</p>\r");
        same("nominal: blank lines at the end", "a\n\nb\n\n");
        same("nominal: one line feed", "\n");
        same("nominal: two CR LF", "\r\n\r\n");
        same("robustness: tabs, trailing spaces, line separator", "\t<p>  \xE2\x80\xA8</p>  \n");
        same("nominal: emoji and accents, CR LF", "<h1>\xF0\x9F\x98\x80 caf\xC3\xA9</h1>\r\n");
        QTest::newRow("nominal: byte-order mark")
            << QByteArray("\xEF\xBB\xBF<html>\n") << QStringLiteral("\uFEFF<html>\n")
            << QByteArray("\xEF\xBB\xBF<html>\n");
        // The missing final line feed is added in the editor, and the first save writes it.
        QTest::newRow("nominal: no final line end: one comes with the first save")
            << QByteArray("<p>x</p>") << QStringLiteral("<p>x</p>\n") << QByteArray("<p>x</p>\n");
        QTest::newRow("nominal: no final line end, CR LF")
            << QByteArray("<p>a</p>\r\n<p>b</p>") << QStringLiteral("<p>a</p>\n<p>b</p>\n")
            << QByteArray("<p>a</p>\r\n<p>b</p>\r\n");
        // An empty file opens as a single line end and is saved as one.
        QTest::newRow("nominal: empty file")
            << QByteArray() << QStringLiteral("\n") << QByteArray("\n");
        // Only one line end is written back: the first the page uses.
        QTest::newRow("robustness: mixed ends")
            << QByteArray("a\r\n\r\nb\r\rc\n") << QStringLiteral("a\n\nb\n\nc\n")
            << QByteArray("a\r\n\r\nb\r\n\r\nc\r\n");
    }
    // Opening a page and saving it untouched gives back its bytes, save after
    // save; a page without a final line end gets one, once.
    void open_then_save_keeps_the_bytes()
    {
        // Open and save the same path three times: a save that changed the bytes would show up
        // again in the next cycle.
        QFETCH(QByteArray, file);
        QFETCH(QString, editor);
        QFETCH(QByteArray, saved);
        App app;
        const QString page = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(page, file));
        if (editor.isEmpty())
            editor = *decode_page(file);
        for (int cycle = 1; cycle <= 3; ++cycle) {
            app.prompts.open_names = { page };
            app.prompts.save_names = { page };
            app.builder->open_file();
            QCOMPARE(app.text(), editor);
            // The cursor ends just before the final line feed, at the end of the page's own text.
            QCOMPARE(app.cursor(), editor.size() - 1);
            QVERIFY(!app.builder->has_unsaved_text());
            app.builder->save();
            QCOMPARE(read_file(page), saved);
        }
        QVERIFY(app.prompts.warnings.isEmpty());
        // Two dialogs per cycle, open then save. The first pair shows the open filter and the
        // suffix the save dialog offers.
        QCOMPARE(app.prompts.asked.size(), 6);
        QCOMPARE(app.prompts.asked[0].kind, QStringLiteral("open"));
        QCOMPARE(app.prompts.asked[0].prompt, QStringLiteral("HTML files (*.html)"));
        QCOMPARE(app.prompts.asked[1].kind, QStringLiteral("save"));
        QCOMPARE(app.prompts.asked[1].prompt, QStringLiteral("html"));
    }

    void typed_text_saves_with_one_line_end_data()
    {
        QTest::addColumn<QByteArray>("file"); // opened first; "<none>": the template
        QTest::addColumn<QByteArray>("saved_tail");
        QTest::newRow("nominal: template")
            << QByteArray("<none>") << QByteArray("</html><p>t</p>\n");
        // The cursor is placed before the final line end, so typed text joins the last line:
        // "<p>a</p>\n" becomes "<p>a</p><p>t</p>\n", and a CR LF page keeps its CR LF.
        QTest::newRow("nominal: page with a final line end")
            << QByteArray("<p>a</p>\n") << QByteArray("<p>a</p><p>t</p>\n");
        QTest::newRow("nominal: page without one")
            << QByteArray("<p>a</p>") << QByteArray("<p>a</p><p>t</p>\n");
        QTest::newRow("nominal: CR LF page")
            << QByteArray("<p>a</p>\r\n") << QByteArray("<p>a</p><p>t</p>\r\n");
    }
    // What is typed at the end of the text is followed by one line end in
    // the file, as the template is.
    void typed_text_saves_with_one_line_end()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, saved_tail);
        App app;
        const QString page = app.path(QStringLiteral("page.html"));
        if (file != "<none>") {
            QVERIFY(write_file(page, file));
            app.prompts.open_names = { page };
            app.builder->open_file();
        }
        app.pane().insert_at_cursor(QStringLiteral("<p>t</p>"));
        QVERIFY(app.builder->has_unsaved_text());
        app.prompts.save_names = { page };
        app.builder->save();
        const QByteArray written = read_file(page);
        QVERIFY2(written.endsWith(saved_tail), written.right(40).constData());
        QVERIFY(!app.builder->has_unsaved_text());
    }

    // The text before opening comes back after one or two undos, depending on whether replacing
    // the text was recorded as one step or two.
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
        QTest::newRow("robustness: missing file") << QStringLiteral("missing") << QByteArray();
    }
    // Cancelling the dialog, or choosing a file that does not exist, must change nothing and warn
    // of nothing.
    void unusable_file_leaves_editor_untouched()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, content);
        App app;
        stir(app);
        // The "missing" row chooses this path without creating it.
        QString path = app.path(QStringLiteral("chosen.html"));
        const QString fifo = app.path(QStringLiteral("pipe.html"));
        if (kind == QLatin1String("file")) {
            QVERIFY(write_file(path, content));
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("chosen.html")));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            path = fifo;
        } else if (kind == QLatin1String("fifo-link")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            QVERIFY(QFile::link(QStringLiteral("pipe.html"), path));
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/null");
        }
        // With open_names empty the scripted dialog returns no name, which the "cancel" row relies
        // on.
        if (kind != QLatin1String("cancel"))
            app.prompts.open_names = { path };
        const EditorState before(app);

        // Should the command wait on the pipe, something comes through after
        // a while, and the test fails rather than hangs.
        PipeWatchdog watchdog(fifo, "<p>came through the pipe</p>", 5s);
        app.builder->open_file();
        QVERIFY2(!watchdog.stop(), "the command waited on the pipe");
        QVERIFY(EditorState(app) == before);
        QVERIFY(app.prompts.warnings.isEmpty());
        // Only the open dialog was asked: no warning, no confirmation.
        QCOMPARE(app.prompts.asked.size(), 1);
    }

    void unopenable_page_warns_and_leaves_editor_untouched_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason"); // what the warning says after the path
        const QString utf8_only = QStringLiteral(".\nPages are opened as UTF-8 only.");
        QTest::newRow("robustness: Latin-1 on the third line")
            << QStringLiteral("latin-1")
            << QStringLiteral("was not opened: not UTF-8: line 3, column 12, byte 0xE9")
                + utf8_only;
        // The bad byte reported for a cut-short sequence is its first byte, 0xE2, at column 4
        // after "<p>".
        QTest::newRow("robustness: sequence cut short at the end")
            << QStringLiteral("cut-short")
            << QStringLiteral("was not opened: not UTF-8: line 1, column 4, byte 0xE2") + utf8_only;
        // UTF-16 fails at its first byte, the 0xFF of its byte-order mark.
        QTest::newRow("robustness: UTF-16")
            << QStringLiteral("utf-16")
            << QStringLiteral("was not opened: not UTF-8: line 1, column 1, byte 0xFF") + utf8_only;
        QTest::newRow("robustness: folder") << QStringLiteral(
            "dir") << QStringLiteral("was not opened: it is a folder, not a file.");
        QTest::newRow("robustness: named pipe nobody writes to") << QStringLiteral(
            "fifo") << QStringLiteral("was not opened: it is a named pipe, not a file.");
        QTest::newRow("robustness: link to a named pipe") << QStringLiteral(
            "fifo-link") << QStringLiteral("was not opened: it is a named pipe, not a file.");
        QTest::newRow("robustness: socket") << QStringLiteral(
            "socket") << QStringLiteral("was not opened: it is a socket, not a file.");
        QTest::newRow("robustness: device") << QStringLiteral(
            "device") << QStringLiteral("was not opened: it is a device, not a file.");
        // 512 MiB is 512 << 20 = 536870912 bytes; the page made below is one byte larger.
        QTest::newRow("robustness: one byte more than 512 MiB")
            << QStringLiteral("too-large")
            << QStringLiteral("is too large to open: it holds 536870913 bytes, and the editor "
                              "opens pages of up to 512 MiB (536870912 bytes).");
        QTest::newRow("robustness: grows while it is read")
            << QStringLiteral("growing")
            << QStringLiteral("was not opened: it changed while it was being read. Open it "
                              "again once the program writing it has finished.");
        // The link's target reports a size of 0 yet gives bytes when read, so the size and the
        // bytes read disagree.
        QTest::newRow("robustness: size 0 but never ends (/proc/self/pagemap)")
            << QStringLiteral("proc")
            << QStringLiteral("was not opened: it holds more or fewer bytes than its file "
                              "system gives as its size, as files under /proc and /sys do.");
    }
    // Every row starts from a readable page.html, then replaces it or points path elsewhere.
    void unopenable_page_warns_and_leaves_editor_untouched()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        App app;
        stir(app);
        QString path = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(path, "<p>the page</p>\n"));
        const QString fifo = app.path(QStringLiteral("pipe.html"));
        // Held in optionals so that the watcher and the bound socket last through open_file().
        std::optional<pagewright::testing::ChangeOnFirstRead> growing;
        std::optional<LocalSocket> socket;
        if (kind == QLatin1String("latin-1")) {
            QVERIFY(write_file(path,
                "<html>\n<body>\n<p>\xC3\xA9t\xC3\xA9 \xE2\x82\xAC"
                "caf\xE9</p>\n"));
        } else if (kind == QLatin1String("cut-short")) {
            QVERIFY(write_file(path, "<p>\xE2\x82"));
        } else if (kind == QLatin1String("utf-16")) {
            // The length is given because the bytes hold zeros, which a C string would end at.
            QVERIFY(write_file(path, QByteArray("\xFF\xFE<\0p\0>\0", 8)));
        } else if (kind == QLatin1String("dir")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("page.html")));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            path = fifo;
        } else if (kind == QLatin1String("fifo-link")) {
            QVERIFY(pagewright::testing::make_fifo(fifo));
            QVERIFY(QFile::remove(path));
            // page.html becomes a relative link to the pipe, and the warning names the link's
            // path.
            QVERIFY(QFile::link(QStringLiteral("pipe.html"), path));
        } else if (kind == QLatin1String("socket")) {
            QVERIFY(QFile::remove(path));
            socket.emplace(path);
            QVERIFY(socket->bound());
        } else if (kind == QLatin1String("device")) {
            path = QStringLiteral("/dev/null");
        } else if (kind == QLatin1String("too-large")) {
            // Sparse: it costs no room on the disk.
            QCOMPARE(::truncate(native_name(path).constData(), (off_t(512) << 20) + 1), 0);
        } else if (kind == QLatin1String("growing")) {
            // On the first read of the page, the watcher appends to it while the command is
            // reading.
            growing.emplace(path, [path] { append_file(path, "<p>more</p>\n"); });
            if (!growing->watching())
                QSKIP("no fanotify permission events here (needs root)");
        } else if (kind == QLatin1String("proc")) {
            QVERIFY(QFile::remove(path));
            QVERIFY(QFile::link(QStringLiteral("/proc/self/pagemap"), path));
        }
        app.prompts.open_names = { path };
        const EditorState before(app);

        PipeWatchdog watchdog(fifo, "<p>came through the pipe</p>", 5s);
        app.builder->open_file();
        QVERIFY2(!watchdog.stop(), "the command waited on the pipe");
        // Confirms the append really happened during the open, so the warning is about the race
        // and not about something else.
        if (growing)
            QVERIFY(growing->changed());
        // Exactly one warning: the command's title, the native path, then the reason.
        QCOMPARE(app.prompts.warnings,
            QStringList(QStringLiteral("Open HTML File: %1 %2")
                            .arg(QDir::toNativeSeparators(path), reason)));
        QVERIFY(EditorState(app) == before);
    }

    // The old file is 20000 bytes, longer than the new text, so any old bytes left behind would
    // show. The listing proves no temporary file remains.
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

    // No name from the dialog: nothing is written in the folder and no warning is given.
    void save_cancelled_writes_nothing()
    {
        App app;
        app.builder->save();
        QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot),
            QStringList());
        QVERIFY(app.prompts.warnings.isEmpty());
    }

    // reason comes from strerror() except for the pipe, whose text is fixed. The first three rows
    // fail at the system call itself.
    void failed_save_keeps_old_content_and_warns_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // These fail for root too, unlike a folder without write permission.
        QTest::newRow("robustness: name of an existing folder")
            << QStringLiteral("site") << QStringLiteral("dir") << os_reason(EISDIR);
        QTest::newRow("robustness: folder that is a file")
            << QStringLiteral("notes.txt/page.html") << QStringLiteral("file-parent")
            << os_reason(ENOTDIR);
        QTest::newRow("robustness: missing folder")
            << QStringLiteral("drafts/page.html") << QStringLiteral("none") << os_reason(ENOENT);
        QTest::newRow("robustness: named pipe")
            << QStringLiteral("pipe.html") << QStringLiteral("fifo")
            << QStringLiteral("Not a regular file");
    }
    void failed_save_keeps_old_content_and_warns()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        App app;
        QDir dir(app.dir.path());
        if (kind == QLatin1String("dir")) {
            QVERIFY(dir.mkdir(name));
            QVERIFY(write_file(app.path(name + QStringLiteral("/index.html")), "kept"));
        } else if (kind == QLatin1String("file-parent")) {
            QVERIFY(write_file(app.path(QStringLiteral("notes.txt")), "kept"));
        } else if (kind == QLatin1String("fifo")) {
            QVERIFY(pagewright::testing::make_fifo(app.path(name)));
        }
        // Taken with hidden and system entries, so a leftover temporary file of any kind would
        // show in the comparison below.
        const QStringList listing
            = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        const QString target = app.path(name);
        app.prompts.save_names = { target };
        const EditorState before(app);

        // A command that opened pipe.html and waited on it would get these bytes and return, and
        // stop() then reports that it had to write them.
        PipeWatchdog watchdog(app.path(QStringLiteral("pipe.html")), "", 5s);
        app.builder->save();
        QVERIFY2(!watchdog.stop(), "the command waited on the pipe");
        QCOMPARE(app.prompts.warnings,
            QStringList(QStringLiteral("Save HTML: The page was not saved to %1:\n%2")
                            .arg(QDir::toNativeSeparators(target), reason)));
        QCOMPARE(
            dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            listing);
        if (kind == QLatin1String("dir"))
            QCOMPARE(read_file(app.path(name + QStringLiteral("/index.html"))), QByteArray("kept"));
        else if (kind == QLatin1String("file-parent"))
            QCOMPARE(read_file(app.path(QStringLiteral("notes.txt"))), QByteArray("kept"));
        QVERIFY(EditorState(app) == before);
    }

    // A second hard link keeps the file's identity shared, which the column's comment gives as the
    // reason the save is written in place instead of by rename.
    void save_failing_part_way_keeps_old_text_data()
    {
        QTest::addColumn<bool>("hard_linked"); // so that it is written in place
        QTest::newRow("robustness: by rename") << false;
        QTest::newRow("robustness: in place") << true;
    }
    void save_failing_part_way_keeps_old_text()
    {
        QFETCH(bool, hard_linked);
        App app;
        const QString target = app.path(QStringLiteral("page.html"));
        const QByteArray old_text = "<p>the old page</p>\n";
        QVERIFY(write_file(target, old_text));
        if (hard_linked)
            QCOMPARE(::link(native_name(target).constData(),
                         native_name(app.path(QStringLiteral("other.html"))).constData()),
                0);
        const QStringList listing = QDir(app.dir.path()).entryList(QDir::Files | QDir::Hidden);
        // 300000 characters is far beyond the 64 KiB limit, so the write stops part-way.
        app.pane().insert_at_cursor(QString(300000, u'x'));
        app.prompts.save_names = { target };
        {
            // Stops the write part-way, as a full disk would.
            FileSizeLimit limit(64 * 1024);
            QVERIFY(limit.active());
            app.builder->save();
        }
        // Both ways of saving must leave the old bytes intact and add no file beside them.
        QCOMPARE(read_file(target), old_text);
        QCOMPARE(app.prompts.warnings,
            QStringList(
                QStringLiteral("Save HTML: The page was not saved to %1:\n%2\n\n%3")
                    .arg(QDir::toNativeSeparators(target), os_reason(EFBIG), kept_sentence)));
        // No half-written leftovers beside it.
        QCOMPARE(QDir(app.dir.path()).entryList(QDir::Files | QDir::Hidden), listing);
    }

    // The file is written but flushing its folder fails with EIO. The new bytes are in place, yet
    // the save is still reported as not done, with the power-failure sentence.
    void save_whose_folder_cannot_be_flushed_warns()
    {
        App app;
        const QString target = app.path(QStringLiteral("page.html"));
        QVERIFY(write_file(target, "<p>the old page</p>\n"));
        app.prompts.save_names = { target };
        {
            pagewright::testing::FailingFolderFlush failing;
            app.builder->save();
        }
        QCOMPARE(read_file(target), encode_page(app.text()));
        QCOMPARE(app.prompts.warnings,
            QStringList(QStringLiteral("Save HTML: The page was not saved to %1:\n%2\n\nThe file "
                                       "there holds the new page, but it is not yet safe on disk: "
                                       "a power failure could still undo the save.")
                            .arg(QDir::toNativeSeparators(target), os_reason(EIO))));
    }

    void save_on_full_or_read_only_file_system_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("page_exists");
        QTest::addColumn<QString>("reason");
        QTest::newRow("robustness: full disk, by rename")
            << QStringLiteral("full") << true << os_reason(ENOSPC);
        QTest::newRow("robustness: full disk, in place")
            << QStringLiteral("full-linked") << true << os_reason(ENOSPC);
        QTest::newRow("robustness: full disk, new page")
            << QStringLiteral("full") << false << os_reason(ENOSPC);
        QTest::newRow("robustness: read-only file system")
            << QStringLiteral("read-only") << true << os_reason(EROFS);
        QTest::newRow("robustness: read-only file system, new page")
            << QStringLiteral("read-only") << false << os_reason(EROFS);
    }
    // The disk is a 256 KiB file system mounted at "disk"; without root the test skips.
    void save_on_full_or_read_only_file_system()
    {
        QFETCH(QString, kind);
        QFETCH(bool, page_exists);
        QFETCH(QString, reason);
        App app;
        const QString disk = app.path(QStringLiteral("disk"));
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("disk")));
        ScratchFileSystem file_system(disk, 256 * 1024);
        if (!file_system.mounted())
            QSKIP("cannot mount a small file system here (needs root)");
        const QString target = disk + QStringLiteral("/page.html");
        // 20 bytes repeated 500 times: 10000 bytes of old page.
        const QByteArray old_text = QByteArray("<p>the old page</p>\n").repeated(500);
        if (page_exists)
            QVERIFY(write_file(target, old_text));
        // The hard link makes this a "full disk, in place" row.
        if (kind == QLatin1String("full-linked"))
            QCOMPARE(::link(native_name(target).constData(),
                         native_name(disk + QStringLiteral("/other.html")).constData()),
                0);
        // 180 KiB of filler. The new page, 300000 characters, exceeds even the whole file system,
        // so the write runs out of room.
        if (kind.startsWith(QLatin1String("full")))
            QVERIFY(write_file(disk + QStringLiteral("/filler"), QByteArray(180 * 1024, 'f')));
        // Made read-only after the old page is written, so a save can neither replace nor create
        // it.
        if (kind == QLatin1String("read-only"))
            QVERIFY(file_system.make_read_only());
        const QStringList listing = QDir(disk).entryList(QDir::Files | QDir::Hidden);
        app.pane().insert_at_cursor(QString(300000, u'x'));
        app.prompts.save_names = { target };

        app.builder->save();
        QString expected = QStringLiteral("Save HTML: The page was not saved to %1:\n%2")
                               .arg(QDir::toNativeSeparators(target), reason);
        // The sentence about the earlier text appears only when there was an earlier file.
        if (page_exists)
            expected += QStringLiteral("\n\n") + kept_sentence;
        QCOMPARE(app.prompts.warnings, QStringList(expected));
        QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), listing);
        if (page_exists)
            QCOMPARE(read_file(target), old_text);
    }

    // warning: the expected output of the child; "%1" is replaced with the chosen path, which for
    // the link row is the link itself.
    void unprivileged_save_in_read_only_folder_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("warning"); // "%1" stands for the page's path
        QTest::newRow("nominal: writable page") << QStringLiteral("writable") << QString();
        QTest::newRow("nominal: writable page behind a symbolic link")
            << QStringLiteral("link") << QString();
        QTest::newRow("robustness: read-only page")
            << QStringLiteral("read-only")
            << QStringLiteral("Save HTML: The page was not saved to %1:\n") + os_reason(EACCES)
                + QStringLiteral("\n\n") + kept_sentence;
        QTest::newRow("robustness: new page")
            << QStringLiteral("new")
            << QStringLiteral("Save HTML: The page was not saved to %1:\n") + os_reason(EACCES);
    }
    void unprivileged_save_in_read_only_folder()
    {
        QFETCH(QString, page);
        QFETCH(QString, warning);
        // Only root can run the child as another account; without root, uid and gid stay 0 and the
        // chown below is skipped.
        const bool root = ::geteuid() == 0;
        uid_t uid = 0;
        gid_t gid = 0;
        if (root && !pagewright::testing::unprivileged_account(uid, gid))
            QSKIP("no unprivileged account to save as");
        // Everything the other account uses must be reachable by it: the
        // test's folder is private, so this program goes along with it.
        QTemporaryDir tmp;
        // 0755 lets the other account pass through this folder to the program and to site.
        QCOMPARE(::chmod(native_name(tmp.path()).constData(), 0755), 0);
        const QString program = tmp.filePath(QStringLiteral("saver"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QCOMPARE(::chmod(native_name(program).constData(), 0755), 0);

        // A project folder that belongs to someone else, or to no one who may
        // write it, holding a page that the saving account may or may not write.
        const QString site = tmp.filePath(QStringLiteral("site"));
        QVERIFY(QDir(tmp.path()).mkdir(QStringLiteral("site")));
        const QString target = site + QStringLiteral("/page.html");
        const QByteArray old_text = "<p>the old page</p>\n";
        const bool writable = page == QLatin1String("writable") || page == QLatin1String("link");
        if (page != QLatin1String("new")) {
            QVERIFY(write_file(target, old_text));
            // Writable pages are 0644 and, under root, given to the saving account; the read-only
            // page is 0444.
            QCOMPARE(::chmod(native_name(target).constData(), writable ? 0644 : 0444), 0);
            if (root && writable)
                QCOMPARE(::chown(native_name(target).constData(), uid, gid), 0);
        }
        // The name chosen in the dialog.
        QString chosen = target;
        if (page == QLatin1String("link")) {
            chosen = tmp.filePath(QStringLiteral("link.html"));
            QVERIFY(QFile::link(QStringLiteral("site/page.html"), chosen));
        }
        // Once site is 0555 the saving account can create or rename nothing there. A writable page
        // can then only be saved in place, which the same-inode check below confirms.
        QCOMPARE(::chmod(native_name(site).constData(), 0555), 0);
        const struct stat before = status_of(target);
        const QStringList listing = QDir(site).entryList(QDir::Files | QDir::Hidden);

        int exit_code = -1;
        const std::optional<QByteArray> output = pagewright::testing::run_unprivileged(
            program, { QString::fromLatin1(save_as_child_option), chosen }, &exit_code);
        ::chmod(native_name(site).constData(), 0755);
        QVERIFY2(output, "the save could not be run as another account");
        QCOMPARE(exit_code, 0);
        QCOMPARE(QString::fromUtf8(*output), warning.isEmpty() ? QString() : warning.arg(chosen));
        QCOMPARE(QDir(site).entryList(QDir::Files | QDir::Hidden), listing);
        // Saving through the link must keep the link, still pointing at site/page.html.
        if (chosen != target)
            QCOMPARE(QFile::symLinkTarget(chosen), target);
        if (writable) {
            // The child typed its paragraph at the end of the template, and one line end follows
            // it in the file.
            QCOMPARE(read_file(target), encode_page(page_template() + unprivileged_edit + u'\n'));
            const struct stat after = status_of(target);
            // Same inode, owner and mode: the file was written in place, not swapped for a new
            // one.
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(after.st_uid, before.st_uid);
            QCOMPARE(after.st_mode, before.st_mode);
        } else if (page == QLatin1String("read-only")) {
            QCOMPARE(read_file(target), old_text);
        }
    }

    // folder_mode is octal; 1777 is a sticky folder anyone may write, 0777 the same without the
    // sticky bit. followed: whether the commands are expected to write through the links.
    void links_planted_by_another_account_data()
    {
        QTest::addColumn<QString>("folder_mode");
        QTest::addColumn<QString>("link_owner"); // "planter", "saver" or "folder's owner"
        QTest::addColumn<bool>("followed");
        QTest::newRow("robustness: a planter's links in a sticky folder anyone may write")
            << QStringLiteral("1777") << QStringLiteral("planter") << false;
        QTest::newRow("nominal: the saving account's own links there")
            << QStringLiteral("1777") << QStringLiteral("saver") << true;
        QTest::newRow("nominal: links of the folder's owner there")
            << QStringLiteral("1777") << QStringLiteral("folder's owner") << true;
        QTest::newRow("nominal: a planter's links in a folder that is not sticky")
            << QStringLiteral("0777") << QStringLiteral("planter") << true;
    }
    // Run in a shared folder such as /tmp, where another account has made
    // config.txt, preview.html and the page links to the user's own files:
    // neither the preview, nor the save, nor the close writes through them,
    // and the preview and the save say why.
    void links_planted_by_another_account()
    {
        QFETCH(QString, folder_mode);
        QFETCH(QString, link_owner);
        QFETCH(bool, followed);
        uid_t saver = 0;
        gid_t saver_group = 0;
        if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(saver, saver_group))
            QSKIP("only root can make links of other accounts and save as another");
        // Neither the saver nor the folder's owner (root).
        const uid_t planter = saver + 1000;
        QTemporaryDir tmp;
        QCOMPARE(::chmod(native_name(tmp.path()).constData(), 0755), 0);
        const QString program = tmp.filePath(QStringLiteral("saver"));
        QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
        QCOMPARE(::chmod(native_name(program).constData(), 0755), 0);

        // The saving account's own files, and the shared working folder.
        QDir dir(tmp.path());
        QVERIFY(dir.mkdir(QStringLiteral("home")) && dir.mkdir(QStringLiteral("shared")));
        const QString home = tmp.filePath(QStringLiteral("home"));
        const QString shared = tmp.filePath(QStringLiteral("shared"));
        QCOMPARE(::chown(native_name(home).constData(), saver, saver_group), 0);
        // Parsed in base 8, so "1777" gives the mode 01777.
        QCOMPARE(
            ::chmod(native_name(shared).constData(), mode_t(folder_mode.toUInt(nullptr, 8))), 0);
        const QStringList names = { QStringLiteral("config.txt"), QStringLiteral("preview.html"),
            QStringLiteral("page.html") };
        const QByteArray own_text = "the account's own file\n";
        for (const QString &name : names) {
            // The saving account's own files, which a followed link would overwrite.
            const QString own = home + u'/' + name + QStringLiteral(".own");
            QVERIFY(write_file(own, own_text));
            QCOMPARE(::chown(native_name(own).constData(), saver, saver_group), 0);
            const QString link = shared + u'/' + name;
            QCOMPARE(::symlink(native_name(own).constData(), native_name(link).constData()), 0);
            // "folder's owner" resolves to the effective uid: root, which made the shared folder.
            const uid_t owner = link_owner == QLatin1String("planter") ? planter
                : link_owner == QLatin1String("saver")                 ? saver
                                                                       : ::geteuid();
            // lchown() changes the owner of the link itself, not of the file it points to.
            QCOMPARE(::lchown(native_name(link).constData(), owner, saver_group), 0);
        }

        int exit_code = -1;
        const std::optional<QByteArray> output = pagewright::testing::run_unprivileged(
            program, { QString::fromLatin1(write_in_folder_option), shared }, &exit_code);
        QVERIFY2(output, "the commands could not be run as another account");
        QCOMPARE(exit_code, 0);
        const QString reason = QStringLiteral("Not followed: the symbolic link belongs to another "
                                              "account and lies in a folder that anyone may write");
        // Refused links give two warnings, from the preview and from the save, in that order; the
        // close adds none.
        const QString expected = followed ? QString()
                                          : QStringLiteral("Preview: The preview could not be "
                                                           "written to %1/preview.html:\n%2\n"
                                                           "Save HTML: The page was not saved to "
                                                           "%1/page.html:\n%2")
                                                .arg(shared, reason);
        QCOMPARE(QString::fromUtf8(*output), expected);
        for (const QString &name : names) {
            const QString link = shared + u'/' + name;
            // Whichever way it goes, each link stays a link.
            QVERIFY(QFileInfo(link).isSymLink());
            const QByteArray own = read_file(home + u'/' + name + QStringLiteral(".own"));
            // Followed links must have carried the new text into the account's own files; refused
            // ones leave those files as they were.
            if (followed)
                QVERIFY2(own != own_text, qPrintable(name));
            else
                QCOMPARE(own, own_text);
        }
    }

    // Three commands times four kinds: 12 rows.
    void writing_keeps_what_the_file_is_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("kind");
        for (const char *command : { "save", "preview", "close" }) {
            for (const char *kind :
                { "hard link", "symbolic link", "link to no file yet", "owner" })
                QTest::newRow(QByteArray("nominal: ") + command + ", " + kind)
                    << QString::fromLatin1(command) << QString::fromLatin1(kind);
        }
    }
    // Each command writes its own file: the save writes page.html, the preview preview.html and
    // the close config.txt. After it, the real file must keep its owner, group, mode and link
    // count.
    void writing_keeps_what_the_file_is()
    {
        QFETCH(QString, command);
        QFETCH(QString, kind);
        App app;
        QDir dir(app.dir.path());
        const QString name = command == QLatin1String("save") ? QStringLiteral("page.html")
            : command == QLatin1String("preview")             ? QStringLiteral("preview.html")
                                                              : QStringLiteral("config.txt");
        const QString path = app.path(name);
        const QByteArray old_text = "old content that is longer than the new\n";
        QString real_file = path;
        const QString other_name = app.path(QStringLiteral("elsewhere/") + name);
        // A second name in elsewhere/ for the same file; both must show the new bytes.
        if (kind == QLatin1String("hard link")) {
            QVERIFY(write_file(path, old_text));
            QVERIFY(dir.mkdir(QStringLiteral("elsewhere")));
            QCOMPARE(::link(native_name(path).constData(), native_name(other_name).constData()), 0);
        } else if (kind != QLatin1String("owner")) {
            QVERIFY(dir.mkdir(QStringLiteral("real")));
            real_file = app.path(QStringLiteral("real/") + name);
            if (kind == QLatin1String("symbolic link"))
                QVERIFY(write_file(real_file, old_text));
            QVERIFY(QFile::link(QStringLiteral("real/") + name, path));
        } else {
            uid_t uid = 0;
            gid_t gid = 0;
            if (::geteuid() != 0 || !pagewright::testing::unprivileged_account(uid, gid))
                QSKIP("only root can give a file to another account");
            QVERIFY(write_file(path, old_text));
            QCOMPARE(::chown(native_name(path).constData(), uid, gid), 0);
            // Owned by another account with mode 0640, which a new file made by this root process
            // would not have.
            QCOMPARE(::chmod(native_name(path).constData(), 0640), 0);
        }
        // Follows the link. For a target that does not exist yet, st_mode is 0.
        const struct stat before = status_of(real_file);

        if (command == QLatin1String("save")) {
            app.prompts.save_names = { path };
            app.builder->save();
        } else if (command == QLatin1String("preview")) {
            app.builder->preview();
        } else {
            app.builder->on_closing();
        }

        QVERIFY(app.prompts.warnings.isEmpty());
        const QByteArray written = read_file(real_file);
        // `$` would also match before a final line feed; the file has none.
        if (command == QLatin1String("close"))
            QVERIFY2(QRegularExpression(QStringLiteral("\\A\\d+x\\d+\\+-?\\d+\\+-?\\d+\\z"))
                         .match(QString::fromLatin1(written))
                         .hasMatch(),
                written.constData());
        else
            QCOMPARE(written, encode_page(app.text()));
        // The link still points at the same file and was not replaced by a regular file.
        if (real_file != path)
            QCOMPARE(QFile::symLinkTarget(path), real_file);
        // There was no file before, so there is nothing to compare with.
        if (kind == QLatin1String("link to no file yet"))
            return;
        const struct stat after = status_of(real_file);
        QCOMPARE(after.st_uid, before.st_uid);
        QCOMPARE(after.st_gid, before.st_gid);
        QCOMPARE(after.st_mode, before.st_mode);
        QCOMPARE(after.st_nlink, before.st_nlink);
        if (kind == QLatin1String("hard link")) {
            QCOMPARE(after.st_ino, before.st_ino);
            QCOMPARE(read_file(other_name), written);
        }
    }

    // file: UTF-8 with LF line ends. The rows hold the paragraph separator and the noncharacters
    // U+FDD0 and U+FDD1.
    void special_characters_kept_data()
    {
        QTest::addColumn<QByteArray>("file"); // UTF-8 with LF ends

        QTest::newRow("nominal: paragraph separator") << QByteArray("<p>a</p>\n<p>b\xE2\x80\xA9"
                                                                    "c</p>\n");
        QTest::newRow("nominal: all three, repeated, no final line end")
            << QByteArray("x\xEF\xB7\x91\n\xE2\x80\xA9\n\xEF\xB7\x90\xEF\xB7\x90\xE2\x80\xA9");
        QTest::newRow("nominal: noncharacters inside a tag and a string")
            << QByteArray("<a \xEF\xB7\x90=\"\xEF\xB7\x91\xE2\x80\xA9\">\n");
        QTest::newRow("nominal: many, far down")
            << QByteArray("<p>x</p>\n").repeated(12000) + QByteArray("\xE2\x80\xA9").repeated(1500);
        // A lone surrogate cannot come from a file: decode_page() refuses its
        // UTF-8 form. Every other character of the plane, each after an "x".
        QString all;
        // Skips LF and CR, which are line ends, and the surrogates: 65536 − 2 − 2048 = 63486
        // characters, each after an "x", with no line end at all.
        for (char32_t c = 0; c < 0x10000; ++c) {
            if (c == '\n' || c == '\r' || QChar::isSurrogate(c))
                continue;
            all += u'x';
            all += QChar(char16_t(c));
        }
        QTest::newRow("nominal: every character of the Basic Multilingual Plane")
            << encode_page(all, QStringLiteral("\n"));
    }
    // The editor keeps every character a page may hold: opened, it shows each
    // one exactly, warns of none, and saves the page's bytes back unchanged,
    // with a final line feed where the page had none.
    void special_characters_kept()
    {
        QFETCH(QByteArray, file);
        App app;
        const QString source = app.path(QStringLiteral("in.html"));
        const QString target = app.path(QStringLiteral("out.html"));
        QVERIFY(write_file(source, file));
        app.prompts.open_names = { source };
        app.prompts.save_names = { target };

        app.builder->open_file();
        const std::optional<QString> decoded = decode_page(file);
        QVERIFY(decoded.has_value());
        const bool ends_line = file.endsWith('\n');
        QCOMPARE(app.text(), ends_line ? *decoded : *decoded + u'\n');
        QVERIFY(app.prompts.warnings.isEmpty());

        app.builder->save();
        QVERIFY(app.prompts.warnings.isEmpty());
        // A file without a final line end is expected back with a "\n" added, and native() turns
        // every LF into the platform's line end.
        QCOMPARE(read_file(target), ends_line ? file : native(file + '\n'));
    }

    // Folder names that an address must percent-encode, and characters a shell would treat
    // specially.
    void preview_writes_file_then_starts_browser_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("nominal: plain") << QStringLiteral("site");
        QTest::newRow("nominal: spaces and #") << QStringLiteral("my pages #1");
        QTest::newRow("robustness: ? % and letters beyond ASCII")
            << QStringLiteral("what? 100% été Ωmega");
        QTest::newRow("robustness: shell characters") << QStringLiteral("a;b $(x) `y` 'q'");
    }
    // The preview is written to preview.html in the current folder, so the test works from inside
    // the odd folder.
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
        // In strict mode a bad escape makes the address invalid. Together with the checks below,
        // the space, '?', '#' and '%' of the path must all be encoded, so that none of them turns
        // into a query or a fragment.
        const QUrl url(address, QUrl::StrictMode);
        QVERIFY2(url.isValid() && url.isLocalFile(), qPrintable(address));
        QVERIFY(address.startsWith(QStringLiteral("file:///")));
        QVERIFY(!address.contains(u' '));
        QVERIFY(url.query().isEmpty() && url.fragment().isEmpty());
        QCOMPARE(url.toLocalFile(), expected_path);
        // The file was already whole when the browser was asked, and it holds the unsaved text,
        // not a saved page.
        QCOMPARE(app.prompts.contents_seen[0], encode_page(pane.whole_text()));

        // A second preview rewrites the same file whole with the newer text.
        pane.undo();
        const bool undo_available = pane.is_undo_available();
        const bool redo_available = pane.is_redo_available();
        // The preview must not touch the text, the history or the edit count.
        const qint64 edits = pane.edit_count();
        const QString text = pane.whole_text();
        app.builder->preview();
        QCOMPARE(app.prompts.browser_addresses.size(), 2);
        QCOMPARE(app.prompts.browser_addresses[1], address);
        QCOMPARE(app.prompts.contents_seen[1], encode_page(text));
        QCOMPARE(read_file(expected_path), encode_page(text));
        QCOMPARE(pane.whole_text(), text);
        QCOMPARE(pane.is_undo_available(), undo_available);
        QCOMPARE(pane.is_redo_available(), redo_available);
        QCOMPARE(pane.edit_count(), edits);
        QVERIFY(app.prompts.warnings.isEmpty());
        // Previewing asks no dialog.
        QVERIFY(app.prompts.asked.isEmpty());
    }

    // With the template undone the pane holds only a line end, and the preview holds that one line
    // end in native form.
    void preview_of_empty_editor_holds_one_line_end()
    {
        App app;
        app.builder->undo_action();
        QCOMPARE(app.text(), QStringLiteral("\n"));
        app.builder->preview();
        QCOMPARE(read_file(app.path(QStringLiteral("preview.html"))), native("\n"));
    }

    // A folder named preview.html blocks the write: EISDIR is warned of, no browser is started and
    // the folder stays.
    void preview_that_cannot_be_written_starts_no_browser()
    {
        App app;
        QVERIFY(QDir(app.dir.path()).mkdir(QStringLiteral("preview.html")));
        const EditorState before(app);
        app.builder->preview();
        QVERIFY(app.prompts.browser_addresses.isEmpty());
        QCOMPARE(app.prompts.warnings,
            QStringList(QStringLiteral("Preview: The preview could not be written to %1:\n%2")
                            .arg(app.path(QStringLiteral("preview.html")), os_reason(EISDIR))));
        QVERIFY(QFileInfo(app.path(QStringLiteral("preview.html"))).isDir());
        QVERIFY(EditorState(app) == before);
    }

    // The reference command opens one fixed address and changes nothing in the editor.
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

int main(int argc, char *argv[])
{
    // As the application does, so that a file size limit fails a write.
    ignore_file_size_signal();
    // argc == 3: the option and one path. The children return here, before the private mount
    // namespace and before the tests.
    if (argc == 3 && qstrcmp(argv[1], save_as_child_option) == 0)
        return save_as_child(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], write_in_folder_option) == 0)
        return write_in_folder_child(argc, argv);
    // Entered only in the test run itself, before the application and any test.
    pagewright::testing::enter_private_mount_namespace();
    QApplication application(argc, argv);
    // As in the other test programs, the same fixed 96 DPI whatever the screen.
    application.setAttribute(Qt::AA_Use96Dpi, true);
    TestFileCommands test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_file_commands.moc"
