/*
 * Tests what the application window looks like and does when it starts and when it closes. It
 * checks the exact text of the built-in page template, the editor's first contents, undo history
 * and focus, and the grid that places sidebar, editing pane and controls. It checks how a stored
 * config.txt of the form "WxH+X+Y" sets or fits the window's size and position, and that closing
 * writes the geometry back. Each test builds an App fixture; some pass a callback that prepares
 * config.txt in the fixture's directory before the window exists. main() must describe the screens
 * to the offscreen platform before QApplication is built, and the geometry tests skip unless
 * on_two_screens() sees that layout.
 */
#include "content/page_template.h"
#include "file_faults.h"
#include "file_helpers.h"
#include "find/find_bar.h"
#include "fixture.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QScreen>
#include <QTest>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::read_file;
using pagewright::testing::write_file;

namespace {

// The geometries below are those of the two frameless offscreen screens that
// main() sets up; elsewhere the tests that depend on them are skipped.
bool on_two_screens()
{
    // Both the screen count and the first screen's area must match, so a real desktop with two
    // screens of other sizes also skips.
    return QGuiApplication::screens().size() == 2
        && QGuiApplication::primaryScreen()->availableGeometry() == QRect(0, 0, 1920, 1200);
}

// Reason passed to QSKIP by every test that compares window positions or sizes.
const char *const needs_two_screens = "Needs the two offscreen screens of main().";

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private slots:
    // Pins the template by spot checks rather than a full copy: total length, line count, chosen
    // lines and character classes.
    void template_is_exact()
    {
        const QString t = page_template();
        QCOMPARE(t.size(), 5832);
        // 139 parts after splitting on line feeds, the last being "</html>", so the template has
        // no final line feed of its own.
        const QStringList lines = t.split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 139);
        QCOMPARE(lines.first(), QStringLiteral("<!DOCTYPE html>"));
        QCOMPARE(lines.last(), QStringLiteral("</html>"));
        // These indexed lines hold only indentation spaces, not empty strings.
        QCOMPARE(lines[7], QString(8, u' '));
        QCOMPARE(lines[19], QString(8, u' '));
        QCOMPARE(lines[74], QString(8, u' '));
        QCOMPARE(lines[133], QString(4, u' '));
        // Counts lines that end in a space yet hold other text; the trimmed check leaves out the
        // all-space lines above, so they do not add to the 43.
        int trailing = 0;
        for (const QString &line : lines)
            trailing += line.endsWith(u' ') && !line.trimmed().isEmpty();
        QCOMPARE(trailing, 43);
        QCOMPARE(lines[131],
            QStringLiteral("    <!-- ############## ADD YOUR CONTENT BELOW ############  -->"));
        QCOMPARE(lines[72],
            QStringLiteral(
                "                .price-grid { display: flex; gap: 40px; margin: 40px 0; "
                "flex-wrap: wrap; justify-content: center; }"));
        // Every character must be ASCII with no tab or carriage return, so the template's bytes
        // are the same in any 8-bit encoding.
        for (QChar c : t)
            QVERIFY(c.unicode() < 128 && c != u'\t' && c != u'\r');
    }

    void starts_with_template_and_title()
    {
        App app;
        // The editor holds one line feed more than the template, and the cursor stops just before
        // it.
        QCOMPARE(app.text(), page_template() + u'\n');
        QCOMPARE(app.cursor(), page_template().size());
        QCOMPARE(app.builder->template_, page_template());
        QCOMPARE(app.builder->config_file, QStringLiteral("config.txt"));
        QVERIFY(app.root->windowTitle().startsWith(QStringLiteral("Pagewright 1.00 - ")));
        // The template's insertion is the only step in the history.
        app.builder->undo_action();
        // After undoing the insertion only that line feed is left, so it was in the document
        // before the template went in.
        QCOMPARE(app.text(), QStringLiteral("\n"));
        QVERIFY(!app.pane().is_undo_available());
    }

    // The page is what the user came to type into: the editor holds the
    // keyboard focus as soon as the window is active.
    void editor_holds_the_focus_from_the_start()
    {
        App app;
        app.root->show();
        app.root->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(app.root.get()));
        // The text area itself, not its parent cell or the window, must be the focus widget.
        QCOMPARE(QApplication::focusWidget(), app.builder->text_area);
    }

    // Column 0 keeps its natural width and column 1 takes the spare width; row 0 takes the spare
    // height and row 1 keeps its own.
    void grid_places_regions()
    {
        App app;
        auto *grid = qobject_cast<QGridLayout *>(app.root->layout());
        QVERIFY(grid);
        QCOMPARE(grid->columnStretch(0), 0);
        QCOMPARE(grid->columnStretch(1), 1);
        QCOMPARE(grid->rowStretch(0), 1);
        QCOMPARE(grid->rowStretch(1), 0);
        int row, column, rows, columns;
        // The pane's cell also holds the find bar, hidden until it is asked for.
        QWidget *cell = app.builder->text_area->parentWidget();
        // The text area's parent is looked up because that parent is the grid item; the text area
        // shares it with the find bar.
        grid->getItemPosition(grid->indexOf(cell), &row, &column, &rows, &columns);
        QCOMPARE(QList<int>({ row, column, rows, columns }), QList<int>({ 0, 1, 1, 1 }));
        // Sidebar and controls are found by object name, so renaming them breaks these lookups.
        auto *sidebar = app.root->findChild<QWidget *>(QStringLiteral("sidebar"));
        auto *controls = app.root->findChild<QWidget *>(QStringLiteral("controls"));
        QVERIFY(sidebar && controls);
        grid->getItemPosition(grid->indexOf(sidebar), &row, &column, &rows, &columns);
        QCOMPARE(QList<int>({ row, column, rows, columns }), QList<int>({ 0, 0, 1, 1 }));
        grid->getItemPosition(grid->indexOf(controls), &row, &column, &rows, &columns);
        // The controls span both columns of the bottom row, under both the sidebar and the pane.
        QCOMPARE(QList<int>({ row, column, rows, columns }), QList<int>({ 1, 0, 1, 2 }));

        // No minimum size: the window shrinks as far as it is asked to.
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        QVERIFY(app.builder->find_bar->isHidden());
        // With the find bar hidden, the text area fills its cell exactly.
        QCOMPARE(app.builder->text_area->geometry(), cell->rect());
        app.root->resize(120, 90);
        // Lets the resize take effect before the size is read back.
        QCoreApplication::processEvents();
        QCOMPARE(app.root->size(), QSize(120, 90));
    }

    // The rows show three outcomes: kept as stored, fitted onto a screen, or replaced by the
    // default 1450x950 when the file is missing or unusable.
    void settings_applied_at_start_data()
    {
        // Or "<none>", "<dir>", "<fifo>" (named pipe), "<pagemap>" (a link to a
        // file of size 0 that never ends).
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QSize>("size"); // invalid: the size the regions ask for
        QTest::addColumn<QPoint>("position"); // (-99999, -99999): left to the desktop

        // Sentinel that no stored position can produce, meaning the window must not have been
        // moved.
        const QPoint any(-99999, -99999);
        QTest::newRow("nominal: no file") << QByteArray("<none>") << QSize(1450, 950) << any;
        QTest::newRow("nominal: size and position")
            << QByteArray("900x700+120+40") << QSize(900, 700) << QPoint(120, 40);
        QTest::newRow("nominal: line feed and spaces")
            << QByteArray("  900x700+5+6\n") << QSize(900, 700) << QPoint(5, 6);
        QTest::newRow("nominal: size alone") << QByteArray("640x480") << QSize(640, 480) << any;
        QTest::newRow("nominal: partly beyond the left and top edges")
            << QByteArray("640x480+-30+-4") << QSize(640, 480) << QPoint(-30, -4);
        QTest::newRow("nominal: title bar partly above the screen")
            << QByteArray("1200x800+-10+-20") << QSize(1200, 800) << QPoint(-10, -20);
        QTest::newRow("nominal: beyond the right and bottom edges")
            << QByteArray("800x600+1500+1100") << QSize(800, 600) << QPoint(1500, 1100);
        QTest::newRow("nominal: across both screens")
            << QByteArray("800x600+1800+100") << QSize(800, 600) << QPoint(1800, 100);
        QTest::newRow("fitted: title bar above every screen")
            << QByteArray("800x600+100+-300") << QSize(800, 600) << QPoint(100, 0);
        // Expected (1120, 600) is the left screen's 1920x1200 less the 800x600 window, its
        // bottom-right corner, although x=2000 was stored.
        QTest::newRow("fitted: title bar below the second screen")
            << QByteArray("800x600+2000+1024") << QSize(800, 600) << QPoint(1120, 600);
        // A stored size larger than the screen is cut to the 1920x1200 left screen.
        QTest::newRow("fitted: larger than the screen")
            << QByteArray("32767x32767+0+0") << QSize(1920, 1200) << QPoint(0, 0);
        QTest::newRow("fitted: size alone larger than the screen")
            << QByteArray("32767x32767") << QSize(1920, 1200) << any;
        // Here the size is cut to the right screen's 1280x1024 and the window starts at that
        // screen's top-left corner, (1920, 0).
        QTest::newRow("fitted: larger than the second screen")
            << QByteArray("32767x32767+2000+10") << QSize(1280, 1024) << QPoint(1920, 0);
        // x is pulled back to 1920 - 800 = 1120 while the on-screen y of 5 is kept.
        QTest::newRow("fitted: outside every screen")
            << QByteArray("800x600+90000+5") << QSize(800, 600) << QPoint(1120, 5);
        // An empty or blank file leaves the size untouched, unlike a missing file, which gives the
        // default size.
        QTest::newRow("nominal: empty file") << QByteArray("") << QSize() << any;
        QTest::newRow("nominal: white space only") << QByteArray(" \n\t ") << QSize() << any;
        QTest::newRow("robustness: garbage") << QByteArray("big please") << QSize(1450, 950) << any;
        QTest::newRow("robustness: absurd numbers")
            << QByteArray("999999999x5") << QSize(1450, 950) << any;
        // The length is given so that the embedded NUL byte stays in the array.
        QTest::newRow("robustness: binary")
            << QByteArray("\xff\xfe\x00x", 4) << QSize(1450, 950) << any;
        QTest::newRow("robustness: directory") << QByteArray("<dir>") << QSize(1450, 950) << any;
        QTest::newRow("robustness: named pipe") << QByteArray("<fifo>") << QSize(1450, 950) << any;
        QTest::newRow("robustness: link to /proc/self/pagemap")
            << QByteArray("<pagemap>") << QSize(1450, 950) << any;
        // The valid geometry is padded with spaces to 65537 bytes and still yields the default, so
        // a file this long is not read for its leading geometry.
        QTest::newRow("robustness: far longer than settings")
            << QByteArray("900x700+120+40").leftJustified(64 * 1024 + 1) << QSize(1450, 950) << any;
    }
    void settings_applied_at_start()
    {
        if (!on_two_screens())
            QSKIP(needs_two_screens);
        QFETCH(QByteArray, content);
        QFETCH(QSize, size);
        QFETCH(QPoint, position);
        // The callback puts the chosen kind of config.txt into the fixture's directory before the
        // window reads it.
        App app([&](const QString &dir) {
            if (content == "<dir>")
                QDir(dir).mkdir(QStringLiteral("config.txt"));
            else if (content == "<fifo>")
                QVERIFY(pagewright::testing::make_fifo(dir + QStringLiteral("/config.txt")));
            else if (content == "<pagemap>")
                QVERIFY(QFile::link(
                    QStringLiteral("/proc/self/pagemap"), dir + QStringLiteral("/config.txt")));
            else if (content != "<none>")
                QVERIFY(write_file(dir + QStringLiteral("/config.txt"), content));
        });
        // An invalid expected size means the window must never have been resized; Qt sets
        // WA_Resized on the first resize.
        if (size.isValid())
            QCOMPARE(app.root->size(), size);
        else
            QVERIFY(!app.root->testAttribute(Qt::WA_Resized));
        // Likewise WA_Moved shows whether move() was ever called.
        if (position != QPoint(-99999, -99999))
            QCOMPARE(app.root->pos(), position);
        else
            QVERIFY(!app.root->testAttribute(Qt::WA_Moved));
    }

    // However large the stored window, it opens wholly on the screen.
    void too_large_stored_window_opens_on_screen()
    {
        if (!on_two_screens())
            QSKIP(needs_two_screens);
        // Unlike settings_applied_at_start, this test shows the window and checks where it really
        // lands.
        App app([](const QString &dir) {
            QVERIFY(write_file(dir + QStringLiteral("/config.txt"), "32767x32767+0+0"));
        });
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        // With frame margins turned off in main(), the frame geometry equals the window geometry,
        // so the check covers the whole window.
        QVERIFY(screen.contains(app.root->frameGeometry()));
        QCOMPARE(app.root->size(), screen.size());
    }

    // "written" has no trailing line feed even when the stored text had one, and the fitted row
    // writes the fitted position back, not the stored one.
    void closing_writes_geometry_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QRect>("moved"); // where the user puts the window; invalid: left alone
        QTest::addColumn<QString>("written");

        // The new text is shorter than the old, so the file must be truncated rather than partly
        // overwritten.
        QTest::newRow("nominal: moved and resized, earlier content replaced") << QByteArray(
            "old content that is longer\n") << QRect(-15, 30, 1000, 700) << "1000x700+-15+30";
        QTest::newRow("nominal: partly off the screen, written back unchanged")
            << QByteArray("1200x800+-10+-20") << QRect() << "1200x800+-10+-20";
        QTest::newRow("nominal: across both screens, written back unchanged")
            << QByteArray("800x600+1800+100\n") << QRect() << "800x600+1800+100";
        QTest::newRow("fitted: title bar above every screen")
            << QByteArray("800x600+100+-300") << QRect() << "800x600+100+0";
    }
    void closing_writes_geometry()
    {
        if (!on_two_screens())
            QSKIP(needs_two_screens);
        QFETCH(QByteArray, stored);
        QFETCH(QRect, moved);
        QFETCH(QString, written);
        App app([&](const QString &dir) {
            QVERIFY(write_file(dir + QStringLiteral("/config.txt"), stored));
        });
        // The user's move is applied before showing, so closing must write what the window holds
        // at that moment.
        if (moved.isValid()) {
            app.root->resize(moved.size());
            app.root->move(moved.topLeft());
        }
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        // Unsaved text makes closing ask about it; the scripted discard answer lets the close go
        // ahead.
        app.pane().insert_at_cursor(QStringLiteral("unsaved"));
        app.prompts.close_answers = { CloseAnswer::discard };
        QVERIFY(app.root->close());
        QCOMPARE(QString::fromLatin1(read_file(app.path(QStringLiteral("config.txt")))), written);
        // Exactly one question is expected, so writing the geometry adds no prompt of its own.
        QCOMPARE(app.prompts.asked.size(), 1); // the unsaved text, discarded
    }

    void closing_without_writable_settings_still_closes()
    {
        // A directory named config.txt cannot be written as a file, yet closing must still
        // succeed.
        App app([](const QString &dir) { QDir(dir).mkdir(QStringLiteral("config.txt")); });
        app.root->show();
        QVERIFY(app.root->close());
        QVERIFY(!app.root->isVisible());
        // The directory survives the close, so a write failure does not remove it.
        QVERIFY(QFileInfo(app.path(QStringLiteral("config.txt"))).isDir());
    }
};

// Two screens side by side instead of the platform's one small square: the
// stored sizes above fit the first, and fitting shows on both. Windows get no
// frame, as under a bare X server: the program cannot know the frame that a
// window manager adds before the window is shown.
int main(int argc, char *argv[])
{
    // The temporary directory and its screens file last until main returns, after every test has
    // run.
    QTemporaryDir dir;
    const QString screens = dir.filePath(QStringLiteral("screens.json"));
    QFile file(screens);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    // Left screen 1920x1200 at the origin, right screen 1280x1024 beside it at x=1920;
    // windowFrameMargins false turns off window frames.
    file.write(R"({"windowFrameMargins": false,)"
               R"( "screens": [{"name": "left", "x": 0, "y": 0, "width": 1920, "height": 1200},)"
               R"( {"name": "right", "x": 1920, "y": 0, "width": 1280, "height": 1024}]})");
    file.close();
    // The screens file is used only when the offscreen platform was already chosen; on other
    // platforms the real screens apply and the geometry tests skip.
    if (qgetenv("QT_QPA_PLATFORM") == "offscreen")
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(screens));
    // The platform reads QT_QPA_PLATFORM when QApplication is built, so the variable must be set
    // first.
    QApplication app(argc, argv);
    TestStartup test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
