// Colours on big pages: the pane asks the highlighter for the colours of
// exactly what it paints. Whatever is painted must carry the colours of a
// colouring of the whole text from scratch, and so must the highlighter's
// colours of the whole text.
#include "colour_maps.h"
#include "content/snippets.h"
#include "file_helpers.h"
#include "fixture.h"
#include "random_edits.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"

#include <QAction>
#include <QMenu>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>

#include <functional>

using namespace pagewright;
using namespace Qt::StringLiterals;
using pagewright::testing::App;
using pagewright::testing::coloured_map;
using pagewright::testing::expected_map;
using pagewright::testing::first_wrong_paint;
using pagewright::testing::painted_map;
using pagewright::testing::painted_units;
using pagewright::testing::random_edit;
using pagewright::testing::write_file;
using pagewright::testing::wrong_shown_colours;

namespace {
// A page of `lines` lines with tags over several lines, strings, attributes
// and comments, and quotes that pair across lines.
QString big_page(int lines)
{
    QString page;
    for (int i = 0; i < lines; ++i) {
        switch (i % 6) {
        case 0:
            page += u"<div class=\"row\" id=\"r%1\">"_s.arg(i);
            break;
        case 1:
            page += u"  <p>text %1 with \"a quote that goes on</p>"_s.arg(i);
            break;
        case 2:
            page += u"  <!-- note %1 -->"_s.arg(i);
            break;
        case 3:
            page += u"  <a"_s;
            break;
        case 4:
            page += u"     href=\"x%1.html\">and it ends\"</a>"_s.arg(i);
            break;
        case 5:
            page += u"</div>"_s;
            break;
        }
        page += u'\n';
    }
    return page;
}

// big_page() with a plain line after every six: a "<" that starts no tag,
// and no colour at all, until an edit makes it start one.
QString page_with_plain_lines(int lines)
{
    return big_page(lines).replace(u"</div>\n"_s, u"</div>\nplain x < y!\n"_s);
}

// Paints the pane's whole view now. Returns the first unit painted in
// another colour than a colouring from scratch gives it, or -1; `units`
// gets how many units were painted.
qsizetype paint(EditorPane &pane, qsizetype *units = nullptr)
{
    pane.viewport()->repaint();
    const QString painted = painted_map(pane);
    if (units)
        *units = painted_units(painted);
    return first_wrong_paint(painted, expected_map(pane.whole_text()));
}

// The first unit of the whole text that the highlighter colours otherwise
// than a colouring from scratch, or -1.
qsizetype first_wrong_colour(const App &app)
{
    const QString coloured = coloured_map(app.pane(), app.builder->highlighter());
    const QString expected = expected_map(app.text());
    if (coloured == expected)
        return -1;
    qsizetype i = 0;
    while (i < coloured.size() && i < expected.size() && coloured[i] == expected[i])
        ++i;
    return i;
}

// The area of a widget that was painted since `area` was last emptied.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    QRegion area;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            area += static_cast<QPaintEvent *>(event)->region();
            ++paints;
        }
        return QObject::eventFilter(watched, event);
    }
};

// Shows `app` 900 pixels wide and `height` high, with `page` in the pane
// and line `shown` at the top of the view.
bool show_page(App &app, const QString &page, int shown = 0, int height = 500)
{
    if (!app.show(900, height))
        return false;
    app.pane().replace_all(page);
    app.pane().verticalScrollBar()->setValue(shown);
    return true;
}

// Inserts `text` at `at` as an edit of the pane's own, leaving the view
// where it is.
void type_at(EditorPane &pane, qsizetype at, const QString &text)
{
    pane.set_cursor_keeping_view(at, at);
    pane.replace_selection(text);
}

} // namespace

class TestShownColours : public QObject
{
    Q_OBJECT

private slots:
    // The glyphs on screen are drawn in their class's colour: each stretch
    // of the view is read off a grab of the pane and compared with a
    // colouring of the whole text from scratch.
    void glyphs_show_their_class_colour_data()
    {
        QTest::addColumn<int>("shown"); // the view's first line
        QTest::newRow("nominal: top") << 0;
        QTest::newRow("nominal: middle") << 1500;
    }
    void glyphs_show_their_class_colour()
    {
        QFETCH(int, shown);
        App app;
        QVERIFY(show_page(app, big_page(3000), shown));
        EditorPane &pane = app.pane();
        int checked = 0;
        QCOMPARE(wrong_shown_colours(pane, &checked), QString());
        QVERIFY2(checked > 50, qPrintable(QString::number(checked)));
        // Every class is in view, so that a class shown in another's colour
        // has somewhere to show.
        const QString painted = painted_map(pane);
        for (const QChar letter : u"tasc."_s)
            QVERIFY2(painted.contains(letter), qPrintable(QString(letter)));
    }

    // A quote typed far above the view flips every string after it: the
    // lines in view are painted flipped at once, and so is any line brought
    // into view later.
    void quote_flips_every_string_after_it()
    {
        App app;
        QVERIFY(show_page(app, big_page(600), 100));
        EditorPane &pane = app.pane();
        QCOMPARE(paint(pane), -1);
        const qsizetype strings = painted_map(pane).count(u's');

        type_at(pane, 3, u"\""_s);
        QCOMPARE(pane.first_shown_line(), 100);
        qsizetype units = 0;
        QCOMPARE(paint(pane, &units), -1);
        QVERIFY(units > 10 * 20);
        QVERIFY(painted_map(pane).count(u's') != strings);

        pane.verticalScrollBar()->setValue(550);
        QCOMPARE(paint(pane), -1);
        QCOMPARE(first_wrong_colour(app), -1);

        pane.undo();
        pane.verticalScrollBar()->setValue(100);
        QCOMPARE(paint(pane), -1);
        QCOMPARE(painted_map(pane).count(u's'), strings);
        QCOMPARE(first_wrong_colour(app), -1);
    }

    // Whatever the pane paints carries exact colours after every kind of
    // change, on screen too, and so do the highlighter's colours of the
    // whole text.
    void painted_colours_are_exact()
    {
        App app;
        QVERIFY(app.show(900, 500));
        EditorPane &pane = app.pane();
        QScrollBar *scroll = pane.verticalScrollBar();
        const QString page = big_page(3000);
        const QString file = app.path(u"page.html"_s);
        QVERIFY(write_file(file, big_page(2000).toUtf8()));

        const auto middle = [&] { return pane.store().line_start(1500); };
        const QList<std::pair<const char *, std::function<void()>>> steps = {
            { "page loaded", [&] { pane.replace_all(page); } },
            { "scrolled to the middle", [&] { scroll->setValue(1500); } },
            { "quote typed far above the view", [&] { type_at(pane, 20, u"\""_s); } },
            { "quote typed in the view", [&] { type_at(pane, middle() + 3, u"\""_s); } },
            { "comment opened in the view", [&] { type_at(pane, middle() + 8, u"<!--"_s); } },
            { "jumped to the end", [&] { scroll->setValue(scroll->maximum()); } },
            { "jumped to the top", [&] { scroll->setValue(0); } },
            { "made taller", [&] { app.root->resize(900, 900); } },
            { "tag opened at the top", [&] { type_at(pane, 0, u"<x "_s); } },
            { "undone", [&] { pane.undo(); } },
            { "undone again", [&] { pane.undo(); } },
            { "redone", [&] { pane.redo(); } },
            { "line split in the view", [&] { type_at(pane, 40, u"\n\"\n"_s); } },
            { "palette snippet",
                [&] {
                    app.set_cursor(int(pane.store().line_start(5)));
                    app.builder->add_hero();
                } },
            { "scrolled down a page", [&] { scroll->setValue(scroll->value() + 30); } },
            { "reset",
                [&] {
                    app.prompts.yes_no.push_back(true);
                    app.builder->reset_code();
                } },
            { "undo of the reset", [&] { app.builder->undo_action(); } },
            { "opened a file",
                [&] {
                    app.prompts.open_names.push_back(file);
                    app.builder->open_file();
                } },
            { "scrolled to the middle again", [&] { scroll->setValue(1000); } },
        };
        for (const auto &[name, step] : steps) {
            step();
            QCoreApplication::processEvents();
            qsizetype units = 0;
            const qsizetype wrong = paint(pane, &units);
            if (wrong >= 0)
                qWarning("after \"%s\": unit %lld", name, qlonglong(wrong));
            QCOMPARE(wrong, -1);
            QVERIFY(units > 10 * 20);
            const qsizetype stale = first_wrong_colour(app);
            if (stale >= 0)
                qWarning("after \"%s\", whole text: unit %lld", name, qlonglong(stale));
            QCOMPARE(stale, -1);
            const QString shown = app.wrong_shown_colours();
            if (!shown.isEmpty())
                qWarning("after \"%s\", on screen: %s", name, qPrintable(shown));
            QCOMPARE(shown, QString());
        }
    }

    // An undo that joins a coloured line to lines far off screen gives the
    // joined line the colours of the text it now holds.
    void undo_joining_lines()
    {
        App app;
        QVERIFY(app.show(900, 500));
        EditorPane &pane = app.pane();
        const QString file = app.path(u"page.html"_s);
        QVERIFY(write_file(file, (u"x < y!\n"_s + big_page(599)).toUtf8()));
        app.prompts.open_names.push_back(file);
        app.builder->open_file();
        QVERIFY(pane.store().line_count() >= 600);

        app.set_cursor(5); // after "x < y"
        pane.verticalScrollBar()->setValue(300);
        app.builder->add_hero(); // "< y" opens a tag up to the snippet's first ">"
        QCOMPARE(coloured_map(pane, app.builder->highlighter()).section(u'\n', 0, 0), u"..ttt"_s);

        pane.setFocus();
        QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(pane.store().text(0, pane.store().line_length(0)), u"x < y!"_s);
        QCOMPARE(first_wrong_colour(app), -1);

        pane.verticalScrollBar()->setValue(0);
        QCOMPARE(paint(pane), -1);
        QCOMPARE(painted_map(pane).left(6), u"......"_s);
    }

    // A palette snippet, then its undo and redo: after each, what is painted
    // is exact at once, wherever the view stands, and so are the colours of
    // the whole text. The snippet goes into a line whose colours it changes,
    // and the undo joins that line again.
    void snippet_undone_and_redone_data()
    {
        QTest::addColumn<int>("lines"); // of the page; 0 for the template
        QTest::addColumn<int>("line"); // where the cursor stands
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("shown"); // the view's first line

        QTest::newRow("nominal: template, html tag split") << 0 << 1 << 4 << 0;
        // After "plain x < y", where "< y" becomes a tag up to the snippet's
        // first ">".
        QTest::newRow("nominal: big page, plain line in the view") << 3000 << 1007 << 11 << 1000;
        QTest::newRow("nominal: big page, plain line far above the view")
            << 3000 << 13 << 11 << 1000;
        QTest::newRow("nominal: big page, plain line far below the view")
            << 3000 << 2505 << 11 << 1000;
    }
    void snippet_undone_and_redone()
    {
        QFETCH(int, lines);
        QFETCH(int, line);
        QFETCH(int, column);
        QFETCH(int, shown);

        App app;
        QVERIFY(app.show(900, 500));
        EditorPane &pane = app.pane();
        if (lines > 0)
            pane.replace_all(page_with_plain_lines(lines));
        const int at = int(pane.store().line_start(line)) + column;
        app.set_cursor(at);
        const QString before = app.text();
        const QString after = before.left(at) + framed_snippet(hero_snippet()) + before.mid(at);

        const QList<std::pair<const char *, std::function<void()>>> steps = {
            { "snippet", [&] { app.builder->add_hero(); } },
            { "undo", [&] { app.builder->undo_action(); } },
            { "redo", [&] { app.builder->redo_action(); } },
        };
        const QStringList texts = { after, before, after };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // Each step starts from the same view.
            pane.verticalScrollBar()->setValue(shown);
            steps[i].second();
            QCOMPARE(app.text(), texts[i]);
            QCOMPARE(app.wrong_shown_colours(), QString());
            const qsizetype wrong = paint(pane);
            if (wrong >= 0)
                qWarning("after the %s: unit %lld", steps[i].first, qlonglong(wrong));
            QCOMPARE(wrong, -1);
            QCOMPARE(first_wrong_colour(app), -1);
        }
    }

    // A menu command over lines in the view of a big page: what is painted is
    // exact at once, and so are the colours of the whole text, after the
    // command and after its undo.
    void menu_command_across_shown_lines_data()
    {
        QTest::addColumn<int>("entry");
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("closing");
        QTest::addColumn<bool>("wraps"); // or replaces the selection

        QTest::newRow("nominal: bold") << 0 << u"<b>"_s << u"</b>"_s << true;
        QTest::newRow("nominal: italic") << 1 << u"<i>"_s << u"</i>"_s << true;
        // The selection holds an odd number of quotes: with it gone, every
        // string below the view flips.
        QTest::newRow("nominal: line break") << 3 << u"<br/>"_s << QString() << false;
        QTest::newRow("nominal: centre")
            << 4 << u"<div style=\"text-align:center;\">"_s << u"</div>"_s << true;
    }
    void menu_command_across_shown_lines()
    {
        QFETCH(int, entry);
        QFETCH(QString, opening);
        QFETCH(QString, closing);
        QFETCH(bool, wraps);

        App app;
        QVERIFY(show_page(app, big_page(3000), 1000));
        EditorPane &pane = app.pane();
        // From an attribute name in a tag to inside a string, seven lines on.
        const int from = int(pane.store().line_start(1002)) + 5;
        const int to = int(pane.store().line_start(1009)) + 24;
        pane.set_cursor_keeping_view(from, to);
        const QString before = app.text();
        const QStringList colours = expected_map(before).split(u'\n');
        QCOMPARE(colours[1002][5], u'a');
        QCOMPARE(colours[1009][24], u's');
        const QString inserted = wraps ? opening + before.mid(from, to - from) + closing : opening;

        app.builder->menu->actions().at(entry)->trigger();

        QCOMPARE(app.text(), before.left(from) + inserted + before.mid(to));
        QCOMPARE(app.wrong_shown_colours(), QString());
        QCOMPARE(pane.verticalScrollBar()->value(), 1000);
        qsizetype units = 0;
        QCOMPARE(paint(pane, &units), -1);
        QVERIFY(units > 10 * 20);
        QCOMPARE(first_wrong_colour(app), -1);

        app.builder->undo_action();
        QCOMPARE(app.text(), before);
        QCOMPARE(paint(pane), -1);
        QCOMPARE(first_wrong_colour(app), -1);
    }

    // Edits anywhere, in view or not, joins and splits of lines, undo and
    // redo, scrolling: whatever is painted is exact, and so, checked now and
    // then, are the colours of the whole text.
    void random_edits_on_a_big_page()
    {
        const QStringList pieces = { u"<"_s, u">"_s, u"\""_s, u"!"_s, u"<!--"_s, u"-->"_s, u"\n"_s,
            u"a="_s, u"x"_s, u"\n  <p class=\"c\">\n"_s };
        App app;
        QVERIFY(show_page(app, page_with_plain_lines(450), 0, 400));
        EditorPane &pane = app.pane();
        QScrollBar *scroll = pane.verticalScrollBar();
        QRandomGenerator random(3);
        for (int step = 0; step < 400; ++step) {
            const int end = int(pane.store().size());
            const int at = random.bounded(end + 1);
            switch (random.bounded(5)) {
            case 0:
            case 1:
                random_edit(pane, random, pieces, 600);
                break;
            case 2:
                scroll->setValue(random.bounded(scroll->maximum() + 1));
                break;
            case 3:
                app.set_cursor(at);
                app.builder->add_hero();
                break;
            case 4:
                app.set_cursor(std::min(end, at + random.bounded(300)), at);
                app.builder->format_text(u"<b>"_s, u"</b>"_s);
                break;
            }
            if (random.bounded(2) == 0)
                app.builder->highlight_syntax();
            if (random.bounded(3) == 0)
                QCoreApplication::processEvents();
            const qsizetype wrong = paint(pane);
            if (wrong >= 0)
                qWarning("step %d: unit %lld", step, qlonglong(wrong));
            QCOMPARE(wrong, -1);
            // Recovery copies take the text through the pane's reused buffer.
            QCOMPARE(app.pane().whole_text(), app.pane().store().text() + u'\n');
            if (random.bounded(10) == 0) {
                const qsizetype stale = first_wrong_colour(app);
                if (stale >= 0)
                    qWarning("step %d, whole text: unit %lld", step, qlonglong(stale));
                QCOMPARE(stale, -1);
                QCOMPARE(app.wrong_shown_colours(), QString());
            }
        }
        QCOMPARE(first_wrong_colour(app), -1);
    }

    // A letter typed repaints its own line and those around it, not the
    // whole view; a quote repaints the lines whose colours it changed, and
    // paints them exact.
    void repaints_only_what_changed()
    {
        App app;
        QVERIFY(show_page(app, big_page(3000), 0, 600));
        EditorPane &pane = app.pane();
        pane.setFocus();
        QTest::qWait(50);
        PaintedArea painted(pane.viewport());
        const int line = pane.line_height();

        // Inside "<div class", after the name: a letter in the name would
        // also take the mark off the pair's end tag, five lines down.
        const int tag = int(pane.store().line_start(6)) + 5;
        app.set_cursor(tag);
        QCoreApplication::processEvents();
        painted.area = QRegion();
        QTest::keyClick(&pane, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY(!painted.area.isEmpty());
        // Its own line and the few before it that the scan looked at again:
        // here back to the last quote before the edit, two lines up.
        QVERIFY2(painted.area.boundingRect().height() <= 4 * line + 2,
            qPrintable(QString::number(painted.area.boundingRect().height())));

        // A quote on a line of its own pairs with the next one: from there on
        // every string flips, down to the bottom of the view.
        painted.area = QRegion();
        QTest::keyClick(&pane, Qt::Key_QuoteDbl);
        QCoreApplication::processEvents();
        QVERIFY(painted.area.boundingRect().height() > 10 * line);
        const QString last = painted_map(pane);
        QVERIFY(painted_units(last) > 10 * 20);
        QCOMPARE(first_wrong_paint(last, expected_map(app.text())), -1);
    }

    // A key, pressed and let go, reaches the view in one paint that already
    // carries the final colours of everything it changed: the colours follow
    // the edit before the view repaints, and nothing after the key paints
    // again.
    void one_paint_per_key_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("nominal: a letter in a tag") << int(Qt::Key_X) << u"x"_s;
        QTest::newRow("nominal: a quote that flips the strings after it")
            << int(Qt::Key_QuoteDbl) << u"\""_s;
        QTest::newRow("nominal: Return, the lines below moving down")
            << int(Qt::Key_Return) << u"\r"_s;
        QTest::newRow("nominal: Backspace joining two lines")
            << int(Qt::Key_Backspace) << QString();
    }
    void one_paint_per_key()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        App app;
        QVERIFY(show_page(app, big_page(3000), 0, 600));
        EditorPane &pane = app.pane();
        pane.setFocus();
        QTest::qWait(50);
        // Inside a tag, or at the start of a line for Backspace.
        const qsizetype line_start = pane.store().line_start(6);
        app.set_cursor(int(key == Qt::Key_Backspace ? line_start : line_start + 3));
        QCoreApplication::processEvents();
        PaintedArea painted(pane.viewport());

        // The press is painted before the key is let go, as on a real
        // keyboard; the release paints nothing more.
        const qint64 edits = pane.edit_count();
        QTest::sendKeyEvent(QTest::KeyAction::Press, &pane, Qt::Key(key), text, Qt::NoModifier);
        QCoreApplication::processEvents();
        QCOMPARE(pane.edit_count(), edits + 1);
        QCOMPARE(painted.paints, 1);
        const QString last = painted_map(pane);
        QVERIFY(painted_units(last) > 0);
        QCOMPARE(first_wrong_paint(last, expected_map(app.text())), -1);
        QTest::sendKeyEvent(QTest::KeyAction::Release, &pane, Qt::Key(key), text, Qt::NoModifier);
        QCoreApplication::processEvents();
        QCOMPARE(painted.paints, 1);
    }
};

QTEST_MAIN(TestShownColours)
#include "tst_shown_colours.moc"
