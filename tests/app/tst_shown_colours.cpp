// Colours on big pages: the blocks on screen get theirs at once, the others
// later. Whatever is painted must carry exactly the colours of a colouring of
// the whole text from scratch, and once idle every coloured block must too.
#include "colour_maps.h"
#include "content/snippets.h"
#include "editor/editor_pane.h"
#include "editor/highlighter.h"
#include "file_helpers.h"
#include "fixture.h"

#include <QAction>
#include <QMenu>
#include <QPaintEvent>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <functional>

using namespace pagewright;
using namespace Qt::StringLiterals;
using pagewright::testing::App;
using pagewright::testing::drawn_line;
using pagewright::testing::expected_map;
using pagewright::testing::write_file;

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

// The blocks that each paint of the pane draws, with the colours they carry
// right then, checked against a colouring from scratch.
class PaintCheck : public QObject
{
public:
    explicit PaintCheck(EditorPane &pane)
        : pane_(pane)
    {
        // Connected after the highlighter, so it sees what is about to be
        // painted.
        connect(&pane, &EditorPane::aboutToPaint, this, &PaintCheck::check);
    }

    // Paints the pane now; returns the first block painted with colours that
    // are not those of a colouring from scratch, or -1.
    int paint()
    {
        wrong_ = -1;
        painted_ = 0;
        expected_ = expected_map(pane_.whole_text()).split(u'\n');
        pane_.viewport()->repaint();
        return wrong_;
    }
    int painted() const { return painted_; }

private:
    void check(int first, int last)
    {
        QTextBlock block = pane_.document()->findBlockByNumber(first);
        for (int n = first; block.isValid() && n <= last; ++n, block = block.next()) {
            ++painted_;
            if (wrong_ < 0 && drawn_line(block) != expected_.value(n))
                wrong_ = n;
        }
    }

    EditorPane &pane_;
    QStringList expected_;
    int wrong_ = -1;
    int painted_ = 0;
};

// The area of a widget that was painted since `area` was last emptied.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget *widget) { widget->installEventFilter(this); }
    QRegion area;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            area += static_cast<QPaintEvent *>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

void type_at(QTextDocument *document, int position, const QString &text)
{
    QTextCursor cursor(document);
    cursor.setPosition(position);
    cursor.insertText(text);
}

// Every block whose layout carries colours carries those of a colouring from
// scratch; the others wait to be shown. Returns the first wrong block or -1.
int first_wrong_block(const QTextDocument &document)
{
    const QStringList expected = expected_map(whole_text_of(document)).split(u'\n');
    int n = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next(), ++n) {
        if (!block.layout()->formats().isEmpty() && drawn_line(block) != expected[n])
            return n;
    }
    return -1;
}

} // namespace

class TestShownColours : public QObject
{
    Q_OBJECT

private slots:
    // The highlighter needs no window: it is told which blocks are shown.
    void shown_blocks_first_the_rest_when_idle()
    {
        QTextDocument document;
        document.setDocumentLayout(new ColouringLayout(&document));
        QTextCursor(&document).insertText(big_page(600));
        Highlighter highlighter(&document);
        highlighter.set_whole_document_limit(0);
        int shown_from = 100;
        highlighter.set_shown_blocks([&] { return std::pair { shown_from, shown_from + 30 }; });
        highlighter.recolour();
        highlighter.colour_blocks(0, document.blockCount() - 1); // as if scrolled through
        highlighter.finish();
        QCOMPARE(first_wrong_block(document), -1);

        // A quote at the top flips every string after it, shown or not.
        type_at(&document, 3, u"\""_s);
        const QStringList expected = expected_map(whole_text_of(document)).split(u'\n');
        for (int n = shown_from; n <= shown_from + 30; ++n)
            QCOMPARE(drawn_line(document.findBlockByNumber(n)), expected[n]);
        QVERIFY(highlighter.busy());

        int slices = 0;
        while (highlighter.colour_some())
            ++slices;
        QVERIFY(!highlighter.busy());
        QCOMPARE(first_wrong_block(document), -1);

        // A block brought on screen before the idle work reached it gets its
        // colours first.
        type_at(&document, 3, u"\""_s);
        shown_from = 550;
        highlighter.colour_blocks(550, 580);
        const QStringList again = expected_map(whole_text_of(document)).split(u'\n');
        for (int n = 550; n <= 580; ++n)
            QCOMPARE(drawn_line(document.findBlockByNumber(n)), again[n]);
        highlighter.finish();
        QCOMPARE(first_wrong_block(document), -1);
    }

    // Whatever the pane paints carries exact colours, after every kind of
    // change, and once idle every coloured block is exact.
    void painted_blocks_are_exact()
    {
        App app;
        app.root->resize(900, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        app.builder->highlighter().set_whole_document_limit(0);
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        PaintCheck paints(pane);
        QScrollBar *scroll = pane.verticalScrollBar();
        const QString page = big_page(3000);
        const QString file = app.path(u"page.html"_s);
        QVERIFY(write_file(file, big_page(2000).toUtf8()));

        const auto middle = [&] { return document->findBlockByNumber(1500).position(); };
        const QList<std::pair<const char *, std::function<void()>>> steps = {
            { "page loaded", [&] { pane.replace_all(page); } },
            { "scrolled to the middle", [&] { scroll->setValue(1500); } },
            { "quote typed far above the view", [&] { type_at(document, 20, u"\""_s); } },
            { "quote typed in the view", [&] { type_at(document, middle() + 3, u"\""_s); } },
            { "comment opened in the view", [&] { type_at(document, middle() + 8, u"<!--"_s); } },
            { "jumped to the end", [&] { scroll->setValue(scroll->maximum()); } },
            { "jumped to the top", [&] { scroll->setValue(0); } },
            { "made taller", [&] { app.root->resize(900, 900); } },
            { "tag opened at the top", [&] { type_at(document, 0, u"<x "_s); } },
            { "undone", [&] { pane.undo(); } },
            { "undone again", [&] { pane.undo(); } },
            { "redone", [&] { pane.redo(); } },
            { "line split in the view", [&] { type_at(document, 40, u"\n\"\n"_s); } },
            { "palette snippet",
                [&] {
                    app.set_cursor(document->findBlockByNumber(5).position());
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
            QCoreApplication::processEvents(); // a slice or two of idle work, as between keys
            const int wrong = paints.paint();
            if (wrong >= 0)
                qWarning("after \"%s\": block %d", name, wrong);
            QCOMPARE(wrong, -1);
            QVERIFY(paints.painted() > 10);
        }

        app.builder->highlighter().finish();
        QCOMPARE(first_wrong_block(*document), -1);
        // Blocks never shown carry no colours; shown, they get exact ones.
        app.builder->highlighter().colour_blocks(0, document->blockCount() - 1);
        QCOMPARE(pagewright::testing::drawn_map(*document), expected_map(app.text()));
    }

    // An undo that joins a coloured line to lines never shown leaves the
    // joined line with the first line's colours and the last line's state.
    void undo_joining_lines_drops_stale_colours()
    {
        App app;
        app.root->resize(900, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        const QString file = app.path(u"page.html"_s);
        QVERIFY(write_file(file, (u"x < y!\n"_s + big_page(599)).toUtf8()));
        app.prompts.open_names.push_back(file);
        app.builder->open_file();
        QVERIFY(document->blockCount() > 600);
        QCoreApplication::processEvents();

        app.set_cursor(5); // after "x < y"
        pane.verticalScrollBar()->setValue(300);
        app.builder->add_hero(); // "< y" opens a tag up to the snippet's first ">"
        QTRY_VERIFY(!app.builder->highlighter().busy());
        QCOMPARE(drawn_line(document->firstBlock()), u"..ttt"_s);

        pane.setFocus();
        QTest::keyClick(&pane, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(document->firstBlock().text(), u"x < y!"_s);
        QTRY_VERIFY(!app.builder->highlighter().busy());
        QCOMPARE(first_wrong_block(*document), -1);

        PaintCheck paints(pane);
        pane.verticalScrollBar()->setValue(0);
        QCOMPARE(paints.paint(), -1);
        QCOMPARE(drawn_line(document->firstBlock()), u"......"_s);
    }

    // A palette snippet, then its undo and redo: after each, what is painted
    // is exact at once, and so is every coloured block once idle, wherever
    // the view stands. The snippet goes into a line whose colours it changes,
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
        app.root->resize(900, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        if (lines > 0)
            pane.replace_all(page_with_plain_lines(lines));
        app.builder->highlighter().finish();
        const int at = document->findBlockByNumber(line).position() + column;
        app.set_cursor(at);
        PaintCheck paints(pane);
        const QString before = app.text();
        const QString after = before.left(at) + framed_snippet(hero_snippet()) + before.mid(at);

        const QList<std::pair<const char *, std::function<void()>>> steps = {
            { "snippet", [&] { app.builder->add_hero(); } },
            { "undo", [&] { app.builder->undo_action(); } },
            { "redo", [&] { app.builder->redo_action(); } },
        };
        const QStringList texts = { after, before, after };
        for (qsizetype i = 0; i < steps.size(); ++i) {
            // Qt's undo and redo show the cursor; each step starts from the
            // same view.
            pane.verticalScrollBar()->setValue(shown);
            const int runs = app.colouring_runs();
            steps[i].second();
            QCOMPARE(app.text(), texts[i]);
            QCOMPARE(app.colouring_runs(), runs + 1);
            const int wrong = paints.paint();
            if (wrong >= 0)
                qWarning("after the %s: block %d", steps[i].first, wrong);
            QCOMPARE(wrong, -1);
            app.builder->highlighter().finish();
            QCOMPARE(first_wrong_block(*document), -1);
        }
    }

    // A menu command over lines in the view of a big page: what is painted is
    // exact at once, and so is every coloured block once idle, after the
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
        app.root->resize(900, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        pane.replace_all(big_page(3000));
        pane.verticalScrollBar()->setValue(1000);
        app.builder->highlighter().finish();
        // From an attribute name in a tag to inside a string, seven lines on.
        const int from = document->findBlockByNumber(1002).position() + 5;
        const int to = document->findBlockByNumber(1009).position() + 24;
        app.set_cursor(to, from);
        PaintCheck paints(pane);
        const QString before = app.text();
        const QStringList colours = expected_map(before).split(u'\n');
        QCOMPARE(colours[1002][5], u'a');
        QCOMPARE(colours[1009][24], u's');
        const QString inserted = wraps ? opening + before.mid(from, to - from) + closing : opening;
        const int runs = app.colouring_runs();

        app.builder->menu->actions().at(entry)->trigger();

        QCOMPARE(app.text(), before.left(from) + inserted + before.mid(to));
        QCOMPARE(app.colouring_runs(), runs + 1);
        QCOMPARE(pane.verticalScrollBar()->value(), 1000);
        QCOMPARE(paints.paint(), -1);
        QVERIFY(paints.painted() > 10);
        app.builder->highlighter().finish();
        QCOMPARE(first_wrong_block(*document), -1);

        app.builder->undo_action();
        QCOMPARE(app.text(), before);
        QCOMPARE(paints.paint(), -1);
        app.builder->highlighter().finish();
        QCOMPARE(first_wrong_block(*document), -1);
    }

    // Edits anywhere, in view or not, joins and splits of lines, undo and
    // redo, scrolling: whatever is painted is exact, and so is every block
    // that carries colours once idle.
    void random_edits_on_a_big_page()
    {
        const QStringList pieces = { u"<"_s, u">"_s, u"\""_s, u"!"_s, u"<!--"_s, u"-->"_s, u"\n"_s,
            u"a="_s, u"x"_s, u"\n  <p class=\"c\">\n"_s };
        App app;
        app.root->resize(900, 400);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        app.builder->highlighter().set_whole_document_limit(0);
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        QScrollBar *scroll = pane.verticalScrollBar();
        pane.replace_all(page_with_plain_lines(450));
        PaintCheck paints(pane);
        QRandomGenerator random(3);
        for (int step = 0; step < 400; ++step) {
            const int end = document->characterCount() - 1;
            QTextCursor cursor(document);
            cursor.setPosition(random.bounded(end + 1));
            switch (random.bounded(8)) {
            case 0:
            case 1:
                cursor.insertText(
                    pieces[random.bounded(pieces.size())] + pieces[random.bounded(pieces.size())]);
                break;
            case 2:
                cursor.setPosition(std::min(end, cursor.position() + random.bounded(600)),
                    QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 3:
                pane.undo();
                break;
            case 4:
                pane.redo();
                break;
            case 5:
                scroll->setValue(random.bounded(scroll->maximum() + 1));
                break;
            case 6:
                app.set_cursor(cursor.position());
                app.builder->add_hero();
                break;
            case 7:
                app.set_cursor(
                    std::min(end, cursor.position() + random.bounded(300)), cursor.position());
                app.builder->format_text(u"<b>"_s, u"</b>"_s);
                break;
            }
            if (random.bounded(2) == 0)
                app.builder->highlight_syntax();
            if (random.bounded(3) == 0)
                QCoreApplication::processEvents();
            const int wrong = paints.paint();
            if (wrong >= 0)
                qWarning("step %d: block %d", step, wrong);
            QCOMPARE(wrong, -1);
            // Recovery copies take the text from the highlighter's copy.
            QCOMPARE(app.builder->highlighter().whole_text(), app.pane().whole_text());
            if (random.bounded(10) == 0) {
                app.builder->highlighter().finish();
                const int stale = first_wrong_block(*document);
                if (stale >= 0)
                    qWarning("step %d, idle: block %d", step, stale);
                QCOMPARE(stale, -1);
            }
        }
        app.builder->highlighter().finish();
        QCOMPARE(first_wrong_block(*document), -1);
    }

    // A letter typed repaints its own line, not the whole view; a quote
    // repaints the lines whose colours it changed.
    void repaints_only_what_changed()
    {
        App app;
        app.root->resize(900, 600);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        EditorPane &pane = app.pane();
        pane.replace_all(big_page(3000));
        pane.setFocus();
        QTest::qWait(50);
        PaintedArea painted(pane.viewport());
        const int line = pane.fontMetrics().lineSpacing();

        QTextDocument *document = pane.document();
        const int tag = document->findBlockByNumber(6).position() + 3; // inside "<div class"
        app.set_cursor(tag);
        QCoreApplication::processEvents();
        painted.area = QRegion();
        QTest::keyClick(&pane, Qt::Key_X);
        QCoreApplication::processEvents();
        QVERIFY(!painted.area.isEmpty());
        QVERIFY2(painted.area.boundingRect().height() <= 2 * line + 2,
            qPrintable(QString::number(painted.area.boundingRect().height())));

        // A quote on a line of its own pairs with the next one: from there on
        // every string flips, down to the bottom of the view.
        painted.area = QRegion();
        QTest::keyClick(&pane, Qt::Key_QuoteDbl);
        QCoreApplication::processEvents();
        QVERIFY(painted.area.boundingRect().height() > 10 * line);
    }
};

QTEST_MAIN(TestShownColours)
#include "tst_shown_colours.moc"
