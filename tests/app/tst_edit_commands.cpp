/*
 * Checks the editor pane and the builder's edit commands through the App fixture. The pane tests
 * cover its font, colours, unwrapped lines and scroll bars, and grab the viewport to check that
 * each script is drawn with real glyphs. The command tests cover undo and redo from the starting
 * template, snippet injection with its indentation and cursor, that commands keep the scroll
 * position, and the reset prompt. Each test builds its own App, and the only value they share is
 * the template text T. Every expected text has one more line feed than was put in: app.text()
 * reads back "abc" as "abc\n".
 */
#include "content/page_template.h"
#include "file_helpers.h"
#include "fixture.h"

#include <QFontInfo>
#include <QHash>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QTextBoundaryFinder>

using namespace pagewright;
using pagewright::testing::App;

namespace {

// The template the fixture's pane starts with; undo_and_redo_from_start shows it is there as one
// undoable step.
const QString T = page_template();

} // namespace

// Each slot starts from a fresh App, so no slot depends on another's edits or on the order they
// run in.
class TestEditCommands : public QObject
{
    Q_OBJECT

private slots:
    // Checks the pane's look and its line layout; the colour and font values are compared exactly.
    void pane_settings()
    {
        App app;
        EditorPane &pane = app.pane();
        QCOMPARE(pane.font().family(), QStringLiteral("Courier New"));
        QCOMPARE(pane.font().pointSize(), 12);
        // The text itself is drawn with what stands in for Courier New, not
        // with the emoji font named after it.
        QCOMPARE(QFontInfo(pane.font()).family(),
            QFontInfo(QFont(QStringLiteral("Courier New"), 12)).family());
        QCOMPARE(pane.palette().color(QPalette::Base), QColor(QStringLiteral("#1e1e1e")));
        QCOMPARE(pane.palette().color(QPalette::Text), QColor(QStringLiteral("#d4d4d4")));
        // Lines are never wrapped: the end of a line far wider than the pane
        // stands on the row of its start.
        pane.replace_all(QString(500, u'x') + u'\n');
        // Position 500 is the end of the 500 x's and 501 the start of the line after the '\n'.
        // Unwrapped, 500 shares the first row's top and only 501 lies below it.
        QCOMPARE(pane.cursor_rect(500).top(), pane.cursor_rect(0).top());
        QVERIFY(pane.cursor_rect(501).top() > pane.cursor_rect(0).top());
        // The vertical bar is always shown and the horizontal one never, even though long lines
        // run past the pane's edge.
        QCOMPARE(pane.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(pane.horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    }

    // Every script the page may hold is drawn with a glyph of its own, not a
    // box, and emoji come in colour, as on the buttons.
    void draws_every_script_data()
    {
        // colour: whether the character must be drawn with more than 10 strongly coloured pixels.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("colour");
        QTest::newRow("nominal: Latin") << QStringLiteral("Hello, Grüße") << false;
        QTest::newRow("nominal: Chinese") << QStringLiteral("中文：欢迎使用网页编辑器") << false;
        QTest::newRow("nominal: Japanese")
            << QStringLiteral("日本語：ウェブページを書きます") << false;
        QTest::newRow("nominal: emoji of the buttons") << QStringLiteral("🌐📂💾📚") << true;
        // Monochrome fonts have these too; the colour ones must win.
        QTest::newRow("nominal: grinning face") << QStringLiteral("😀") << true;
        QTest::newRow("nominal: heavy heart") << QStringLiteral("❤") << true;
    }

    // Compares pixels rather than font names, because only the drawn result shows whether a
    // fallback font had the glyph.
    void draws_every_script()
    {
        QFETCH(QString, text);
        QFETCH(bool, colour);
        App app;
        QVERIFY(app.show());
        EditorPane &pane = app.pane();
        pane.replace_all(text);
        // The grab may have a device pixel ratio above 1, which is why the boxes are scaled before
        // copying.
        const QImage shown = pane.viewport()->grab().toImage();
        const QColor base = pane.palette().color(QPalette::Base);

        // Each character's box on screen, as drawn: it holds ink, in colour
        // for emoji, and no two different characters look the same (a font
        // without the glyph draws the same empty box for all).
        QHash<QString, QImage> drawn;
        // Steps by grapheme, so an emoji made of two UTF-16 units is one character: for "😀"
        // (length 2) the loop sees from 0 to 2 once, and toNextBoundary() then returns -1, which
        // ends it.
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
        for (qsizetype from = 0, to = characters.toNextBoundary(); to > 0;
             from = to, to = characters.toNextBoundary()) {
            const QString character = text.mid(from, to - from);
            // The space in "Hello, Grüße" draws no ink and would fail the ink check.
            if (character.at(0).isSpace())
                continue;
            // The box runs from the cursor's left edge before the character to one pixel short of
            // the cursor after it, over the full line height.
            const QRect a = pane.cursor_rect(from);
            const QRect box(
                QPoint(a.left(), a.top()), QPoint(pane.cursor_rect(to).left() - 1, a.bottom()));
            QVERIFY2(box.width() > 0, qPrintable(character));
            // Logical box to image pixels: at ratio 2, a 7×15 box at (10,0) becomes 14×30 at
            // (20,0).
            const QImage glyph
                = shown.copy(QRectF(QPointF(box.topLeft()) * shown.devicePixelRatio(),
                    QSizeF(box.size()) * shown.devicePixelRatio())
                                 .toRect());
            int ink = 0;
            int coloured = 0;
            for (int y = 0; y < glyph.height(); ++y) {
                for (int x = 0; x < glyph.width(); ++x) {
                    const QColor pixel = glyph.pixelColor(x, y);
                    // Ink is any pixel that differs from the Base background.
                    ink += pixel != base;
                    // Saturation above 100 with value above 80, both out of 255: the grey #d4d4d4
                    // text has saturation 0, so plain glyphs count no coloured pixels.
                    coloured += pixel.hsvSaturation() > 100 && pixel.value() > 80;
                }
            }
            QVERIFY2(ink > 3, qPrintable(character));
            QVERIFY2((coloured > 10) == colour, qPrintable(character));
            // Equal images for two different characters would mean both got the same fallback box.
            // A repeated character, such as the two l's of "Hello", shares its key and is skipped.
            for (auto other = drawn.cbegin(); other != drawn.cend(); ++other) {
                if (other.key() != character)
                    QVERIFY2(other.value() != glyph, qPrintable(character + u' ' + other.key()));
            }
            drawn.insert(character, glyph);
        }
        // Guards against a text that yielded no characters, which would pass every check above.
        QVERIFY(!drawn.isEmpty());
    }

    // The first undo removes the template and leaves an empty pane. Extra undos and redos past
    // either end change nothing.
    void undo_and_redo_from_start()
    {
        App app;
        app.builder->undo_action();
        QCOMPARE(app.text(), QStringLiteral("\n"));
        // Nothing left to undo: no change.
        app.builder->undo_action();
        QCOMPARE(app.text(), QStringLiteral("\n"));
        app.builder->redo_action();
        QCOMPARE(app.text(), T + u'\n');
        app.builder->redo_action();
        QCOMPARE(app.text(), T + u'\n');
    }

    // Recolouring by highlight_syntax leaves the redo step in place; only a new edit such as
    // inject drops it.
    void new_edit_discards_redo()
    {
        App app;
        app.builder->inject(QStringLiteral("<p>a</p>"));
        app.builder->undo_action();
        QVERIFY(app.pane().is_redo_available());
        app.builder->highlight_syntax();
        QVERIFY(app.pane().is_redo_available());
        app.builder->inject(QStringLiteral("<p>b</p>"));
        QVERIFY(!app.pane().is_redo_available());
        QCOMPARE(app.text(), T + QStringLiteral("\n        <p>b</p>\n\n"));
    }

    // An injected snippet goes on a new line indented by eight spaces and followed by a line feed,
    // with the cursor after that line feed. For "<p>x</p>" that adds 1 + 8 + 8 + 1 = 18
    // characters, so the cursor moves from 3 to 21.
    void inject_data()
    {
        QTest::addColumn<QString>("initial"); // the pane's text after an undo of the template
        QTest::addColumn<int>("cursor");
        QTest::addColumn<int>("anchor"); // -1: no selection
        QTest::addColumn<QStringList>("snippets");
        QTest::addColumn<QString>("expected"); // whole text
        QTest::addColumn<int>("expectedCursor");

        QTest::newRow("nominal: one snippet at the end")
            << "abc" << 3 << -1 << QStringList { "<p>x</p>" } << "abc\n        <p>x</p>\n\n"
            << 3 + 18;
        QTest::newRow("nominal: two snippets in a row")
            << "abc" << 3 << -1 << QStringList { "<b>1</b>", "<i>2</i>" }
            << "abc\n        <b>1</b>\n\n        <i>2</i>\n\n"
            << 3 + 18 + 18;
        // Injected in the middle of a line, the snippet splits the line: "left" and " right" end
        // up on either side of it, and the cursor is at 4 + 1 + 8 + 1 + 1 = 15.
        QTest::newRow("nominal: middle of a line")
            << "left right" << 4 << -1 << QStringList { "S" } << "left\n        S\n right\n"
            << 4 + 11;
        // Only the first line of the snippet is indented: 1 + 8 + 17 characters of snippet + 1
        // gives 27.
        QTest::newRow("nominal: later lines not indented")
            << "" << 0 << -1 << QStringList { "<ul>\n  <li>\n</ul>" }
            << "\n        <ul>\n  <li>\n</ul>\n\n"
            << 27;
        QTest::newRow("nominal: empty snippet")
            << "" << 0 << -1 << QStringList { "" } << "\n        \n\n"
            << 10;
        // The snippet goes in at the cursor, not over the selection. The selected text stays and
        // the selection is cleared, whether the cursor is at its end (7) or its start (4).
        QTest::newRow("nominal: selection stays, cursor at its end")
            << "one two" << 7 << 4 << QStringList { "X" } << "one two\n        X\n\n"
            << 7 + 11;
        QTest::newRow("nominal: selection stays, cursor at its start")
            << "one two" << 4 << 7 << QStringList { "X" } << "one \n        X\ntwo\n"
            << 4 + 11;
    }
    // Starts from replace_all(initial), so the template and its undo step play no part.
    void inject()
    {
        QFETCH(QString, initial);
        QFETCH(int, cursor);
        QFETCH(int, anchor);
        QFETCH(QStringList, snippets);
        QFETCH(QString, expected);
        QFETCH(int, expectedCursor);

        App app;
        app.pane().replace_all(initial);
        app.set_cursor(cursor, anchor);
        for (const QString &s : snippets)
            app.builder->inject(s);
        QCOMPARE(app.text(), expected);
        QCOMPARE(app.cursor(), expectedCursor);
        QVERIFY(!app.pane().has_selection());
    }

    // In a fresh App the snippet lands after the template's closing tag, and it is a single undo
    // step.
    void inject_after_start_lands_after_html()
    {
        App app;
        app.builder->inject(QStringLiteral("<p>x</p>"));
        QCOMPARE(app.text(), T + QStringLiteral("\n        <p>x</p>\n\n"));
        // One undo takes the snippet away again.
        app.builder->undo_action();
        QCOMPARE(app.text(), T + u'\n');
    }

    // Each command runs with the view scrolled a little way down and the
    // insertion cursor at the page's end, where the keys would scroll to;
    // only opening a page moves the view, to the new page's top.
    void commands_leave_the_view_alone_data()
    {
        QTest::addColumn<QString>("command");
        for (const char *command :
            { "inject", "reset", "wrap selection", "line break", "undo", "redo", "open" })
            QTest::newRow(command) << QString::fromLatin1(command);
    }
    // Scrolls to 10 before each command and expects 10 afterwards, except for "open", which must
    // show the new page from 0.
    void commands_leave_the_view_alone()
    {
        QFETCH(QString, command);
        App app;
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        QScrollBar *bar = app.pane().verticalScrollBar();
        // The page opens at its top although the cursor stands at its end.
        QCOMPARE(bar->value(), 0);
        // The range must reach past 10, or setValue(10) would be clamped and the check would prove
        // nothing.
        QVERIFY(bar->maximum() > 20);

        // Only the "open" row reads this page; the other rows write it but never use it.
        const QString page = app.path(QStringLiteral("long.html"));
        QVERIFY(pagewright::testing::write_file(page, T.toUtf8() + "\n<p>more</p>\n"));
        // Undo and redo need an edit to act on: "undo" removes this injection, and "redo" first
        // undoes it so that redo has a step to bring back.
        if (command == QLatin1String("undo") || command == QLatin1String("redo"))
            app.builder->inject(QStringLiteral("<p>x</p>"));
        if (command == QLatin1String("redo"))
            app.builder->undo_action();
        const int end = int(app.pane().store().size());
        // The cursor sits at the end of the text; for "wrap selection" the last 7 characters are
        // also selected, so format_text has something to wrap.
        app.set_cursor(end, command == QLatin1String("wrap selection") ? end - 7 : -1);
        bar->setValue(10);

        if (command == QLatin1String("inject")) {
            app.builder->inject(QStringLiteral("<p>x</p>"));
        } else if (command == QLatin1String("reset")) {
            app.prompts.yes_no = { true };
            app.builder->reset_code();
        } else if (command == QLatin1String("wrap selection")) {
            app.builder->format_text(QStringLiteral("<b>"), QStringLiteral("</b>"));
        } else if (command == QLatin1String("line break")) {
            app.builder->add_line_break();
        } else if (command == QLatin1String("undo")) {
            app.builder->undo_action();
            QCOMPARE(app.text(), T + u'\n');
        } else if (command == QLatin1String("redo")) {
            app.builder->redo_action();
            QCOMPARE(app.text(), T + QStringLiteral("\n        <p>x</p>\n\n"));
        } else if (command == QLatin1String("open")) {
            app.prompts.open_names = { page };
            app.builder->open_file();
            QVERIFY(app.text().endsWith(QStringLiteral("</html>\n<p>more</p>\n")));
        }
        // Lets any scrolling queued by the command run before the scroll value is read.
        QCoreApplication::processEvents();
        // A page opened is another page: it is shown from its top.
        QCOMPARE(bar->value(), command == QLatin1String("open") ? 0 : 10);
    }

    // No-break space, line separator, an emoji and a double line feed all read back as they were
    // put in.
    void whole_text_keeps_every_character()
    {
        App app;
        const QString special = QStringLiteral("a\u00a0b\u2028c\U0001F600\n\n");
        app.pane().replace_all(special);
        QCOMPARE(app.text(), special + u'\n');
    }

    // A declined reset asks once, leaves the text alone and adds no history. A confirmed reset
    // puts the template back with the cursor at its end.
    void reset_confirmed_and_declined()
    {
        App app;
        app.pane().replace_all(QStringLiteral("my page"));
        app.set_cursor(2);

        app.prompts.yes_no = { false };
        app.builder->reset_code();
        QCOMPARE(app.text(), QStringLiteral("my page\n"));
        QCOMPARE(app.prompts.asked.size(), 1);
        QCOMPARE(app.prompts.asked[0].title, QStringLiteral("Reset"));
        QCOMPARE(app.prompts.asked[0].prompt, QStringLiteral("Restore template?"));
        QVERIFY(!app.pane().is_redo_available());

        app.prompts.yes_no = { true };
        app.builder->reset_code();
        QCOMPARE(app.text(), T + u'\n');
        // T.size() is the end of the template, before the extra line feed that app.text() shows.
        QCOMPARE(app.cursor(), T.size());
        // The replaced text comes back with undo.
        app.builder->undo_action();
        QCOMPARE(app.text(), QStringLiteral("my page\n"));
    }
};

// Runs every private slot of TestEditCommands in its own application.
QTEST_MAIN(TestEditCommands)
#include "tst_edit_commands.moc"
