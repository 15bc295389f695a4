/*
 * Tests the editor's context menu: its entries and their order, wrapping a selection in tags,
 * putting in a line break, and which mouse buttons post it. Each test builds a fresh App, puts
 * text in the pane with prepare, and triggers an entry by its index in the menu's action list. It
 * then checks the text, the caret, the selection, the colours and, for wrapping, the undo.
 * Expected texts leave out the newline that ends the pane's text, so every comparison adds it
 * back.
 */
#include "fixture.h"

#include <QAction>
#include <QMenu>
#include <QTest>

using namespace pagewright;
using pagewright::testing::App;
using pagewright::testing::coloured_map;
using pagewright::testing::EditorState;
using pagewright::testing::expected_map;

namespace {

// Indices into the menu's action list, the separator included, in the order entries_in_order
// checks; a reordered or extra entry shifts every index after it.
enum Entry { bold = 0, italic = 1, separator = 2, line_break = 3, centre = 4 };

// QList::value returns null for an index past the end, so a missing entry shows up as a null
// action when triggered.
QAction *entry(const App &app, int index) { return app.builder->menu->actions().value(index); }

// Puts `text` alone in the pane and selects from `anchor` to `position`.
void prepare(App &app, const QString &text, int anchor, int position)
{
    // Colours are brought up to date before the selection is made, so the colour checks after an
    // action compare against the text just put in.
    app.pane().replace_all(text);
    app.builder->highlight_syntax();
    // set_cursor takes the position first and the anchor second, which is how a backward selection
    // is made.
    app.set_cursor(position, anchor);
}

} // namespace

class TestContextMenu : public QObject
{
    Q_OBJECT

private slots:
    void entries_in_order()
    {
        App app;
        QMenu *menu = app.builder->menu;
        QVERIFY(menu);
        QCOMPARE(menu->parentWidget(), app.root.get());
        QVERIFY(!menu->isTearOffEnabled());
        QStringList labels;
        for (QAction *action : menu->actions())
            labels.append(action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(labels,
            (QStringList { QStringLiteral("Bold (<b>)"), QStringLiteral("Italic (<i>)"),
                QStringLiteral("-"), QStringLiteral("Line Break (<br/>)"),
                QStringLiteral("Center Selection") }));
    }

    void wraps_the_selection_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");

        const QString two_lines = QStringLiteral("alpha beta\ngamma");
        QTest::newRow("nominal: bold, dragged forwards")
            << int(bold) << two_lines << 6 << 10 << QStringLiteral("alpha <b>beta</b>\ngamma");
        QTest::newRow("nominal: bold, dragged backwards")
            << int(bold) << two_lines << 10 << 6 << QStringLiteral("alpha <b>beta</b>\ngamma");
        QTest::newRow("nominal: italic at the start")
            << int(italic) << two_lines << 0 << 5 << QStringLiteral("<i>alpha</i> beta\ngamma");
        QTest::newRow("nominal: centre across lines, kept whole")
            << int(centre) << two_lines << 6 << 16
            << QStringLiteral("alpha <div style=\"text-align:center;\">beta\ngamma</div>");
        QTest::newRow("nominal: bold across an empty line")
            << int(bold) << QStringLiteral("a\n\nb") << 0 << 4 << QStringLiteral("<b>a\n\nb</b>");
        QTest::newRow("robustness: non-breaking space and tab kept")
            << int(italic) << QStringLiteral("x\u00a0y\tz") << 0 << 5
            << QStringLiteral("<i>x\u00a0y\tz</i>");
        // The selection 1 to 4 of "<p>x</p>" is "p>x", wrapped as it stands: the entry does not
        // repair markup cut in half.
        QTest::newRow("robustness: half a tag wrapped unchanged") << int(
            bold) << QStringLiteral("<p>x</p>") << 1 << 4 << QStringLiteral("<<b>p>x</b></p>");
    }

    void wraps_the_selection()
    {
        QFETCH(int, index);
        QFETCH(QString, text);
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, expected);

        App app;
        prepare(app, text, anchor, position);
        entry(app, index)->trigger();

        QCOMPARE(app.text(), expected + u'\n');
        // Everything after the selection's end is unchanged, so the caret lands after the closing
        // tag at the new size less that tail; forwards bold: 23 - (16 - 10) = 17, just past
        // "</b>".
        const int wrapped_end = expected.size() - (text.size() - qMax(anchor, position));
        QCOMPARE(app.cursor(), wrapped_end);
        QVERIFY(!app.pane().has_selection());
        QCOMPARE(app.wrong_shown_colours(), QString());
        QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));

        // One undo takes the whole wrap back, and the colours follow the restored text.
        app.builder->undo_action();
        QCOMPARE(app.text(), text + u'\n');
        QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));
    }

    void wrapping_without_selection_does_nothing_data()
    {
        QTest::addColumn<int>("index");
        QTest::newRow("nominal: bold") << int(bold);
        QTest::newRow("nominal: italic") << int(italic);
        QTest::newRow("nominal: centre") << int(centre);
    }

    void wrapping_without_selection_does_nothing()
    {
        QFETCH(int, index);
        App app;
        // The raw tags are appended at the end, then the caret goes to 3 with nothing selected;
        // EditorState records everything, so the trigger must change nothing at all.
        app.set_cursor(int(app.pane().store().size()));
        app.pane().insert_at_cursor(QStringLiteral("\n<b>raw</b>"));
        app.set_cursor(3);
        const EditorState before(app);

        entry(app, index)->trigger();

        QCOMPARE(EditorState(app), before);
    }

    void line_break_data()
    {
        QTest::addColumn<int>("anchor");
        QTest::addColumn<int>("position");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nominal: replaces a forward selection")
            << 6 << 10 << QStringLiteral("alpha <br/>\ngamma");
        QTest::newRow("nominal: replaces a backward selection")
            << 10 << 6 << QStringLiteral("alpha <br/>\ngamma");
        // Offsets 8 to 13 cover "ta\nga", so the newline goes with the selection.
        QTest::newRow("nominal: replaces a selection across lines")
            << 8 << 13 << QStringLiteral("alpha be<br/>mma");
        QTest::newRow("nominal: without selection, at the cursor")
            << 5 << 5 << QStringLiteral("alpha<br/> beta\ngamma");
    }

    void line_break()
    {
        QFETCH(int, anchor);
        QFETCH(int, position);
        QFETCH(QString, expected);

        App app;
        prepare(app, QStringLiteral("alpha beta\ngamma"), anchor, position);
        entry(app, Entry::line_break)->trigger();

        QCOMPARE(app.text(), expected + u'\n');
        // The caret stands after the 5 units of "<br/>" counted from the selection's start,
        // whichever way it was dragged; across lines: 8 + 5 = 13.
        const int end = qMin(anchor, position) + 5;
        QCOMPARE(app.cursor(), end);
        QVERIFY(!app.pane().has_selection());
        QCOMPARE(app.wrong_shown_colours(), QString());
        QCOMPARE(coloured_map(app.pane(), app.builder->highlighter()), expected_map(app.text()));
    }

    void pops_up_at_the_pointer_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("shown");
        QTest::newRow("nominal: right button") << Qt::RightButton << true;
        QTest::newRow("nominal: middle button") << Qt::MiddleButton << true;
        QTest::newRow("robustness: left button") << Qt::LeftButton << false;
    }

    void pops_up_at_the_pointer()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, shown);

        App app;
        app.root->setGeometry(0, 0, 700, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        // A selection from 4 to 10 stands before the press, so the test can see that posting the
        // menu keeps it.
        app.set_cursor(10, 4);
        QWidget *viewport = app.pane().viewport();
        const QPoint at(30, 20);

        QTest::mousePress(viewport, button, {}, at);

        QMenu *menu = app.builder->menu;
        QCOMPARE(menu->isVisible(), shown);
        if (shown) {
            // The menu opens at the press point mapped to screen coordinates.
            QCOMPARE(menu->pos(), viewport->mapToGlobal(at));
            // Posting the menu leaves the selection alone.
            QCOMPARE(app.pane().anchor(), 4);
            QCOMPARE(app.cursor(), 10);
        }
        menu->hide();
        QTest::mouseRelease(viewport, button, {}, at);
    }
};

QTEST_MAIN(TestContextMenu)
#include "tst_context_menu.moc"
