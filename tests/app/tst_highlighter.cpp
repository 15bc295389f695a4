#include "colour_maps.h"
#include "content/page_template.h"
#include "editor/highlight_scan.h"
#include "editor/highlighter.h"
#include "fixture.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

using namespace pagewright;
using namespace Qt::StringLiterals;
using pagewright::testing::App;
using pagewright::testing::drawn_map;
using pagewright::testing::EditorState;
using pagewright::testing::expected_map;

namespace {

const QString T = page_template();

// An edit made straight on the document, as typing would make it, without
// any colouring.
struct Edit
{
    const char *name;
    QString find; // the edit starts at its first occurrence, plus `offset`
    int offset;
    int remove; // -1: to the end
    QString insert;
};

const QList<Edit> edits = {
    { "nominal: letter typed inside a tag", u"<div class"_s, 4, 0, u"x"_s },
    { "nominal: quote typed near the top", u"<head>"_s, 6, 0, u"\""_s },
    { "nominal: comment closing deleted", u"  -->"_s, 2, 3, QString() },
    { "nominal: line split inside a comment", u"ADD YOUR CONTENT BELOW"_s, 4, 0, u"\n"_s },
    { "nominal: lines joined", u"<body>\n"_s, 6, 1, QString() },
    { "nominal: tag opened lines earlier", u"<head>"_s, 0, 0, u"<x\n\n"_s },
    { "nominal: page pasted", u"</body>"_s, 0, 0,
        u"<!-- start\n<p class=\"a\">\"</p> -->\n<div\n id=\"b\">x < y</div>\n<!-- open"_s },
    { "nominal: everything deleted", QString(), 0, -1, QString() },
};

void apply(QTextDocument *document, const Edit &edit)
{
    const QString text = whole_text_of(*document);
    QTextCursor cursor(document);
    cursor.setPosition(static_cast<int>(text.indexOf(edit.find)) + edit.offset);
    if (edit.remove < 0)
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    else
        cursor.setPosition(cursor.position() + edit.remove, QTextCursor::KeepAnchor);
    cursor.insertText(edit.insert);
}

} // namespace

class TestHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void start_up_colours_the_template()
    {
        App app;
        const QString map = drawn_map(*app.pane().document());
        QCOMPARE(map, expected_map(app.text()));
        // The document type stays plain; the html tag is a tag except for
        // its attribute name and its quoted value.
        QCOMPARE(map.left(32), u"...............\nttttttaaaatsssst"_s);
        const QString comment = u"<!-- ############## ADD YOUR CONTENT BELOW ############  -->"_s;
        const qsizetype marker = app.text().indexOf(comment);
        QCOMPARE(map.mid(marker, comment.size()), QString(comment.size(), u'c'));
    }

    void incremental_run_equals_run_from_scratch_data()
    {
        QTest::addColumn<int>("edit");
        for (int i = 0; i < edits.size(); ++i)
            QTest::newRow(edits[i].name) << i;
    }
    void incremental_run_equals_run_from_scratch()
    {
        QFETCH(int, edit);
        App app;
        QTextDocument *document = app.pane().document();
        apply(document, edits[edit]);
        // The colours follow the edit as it is made, before any key release.
        const QString expected = expected_map(app.text());
        QCOMPARE(drawn_map(*document), expected);
        app.builder->highlight_syntax();
        QCOMPARE(drawn_map(*document), expected);
    }

    void every_run_of_a_session_is_exact()
    {
        App app;
        QTextDocument *document = app.pane().document();
        int steps = 0;
        for (const Edit &edit : edits) {
            apply(document, edit);
            app.builder->highlight_syntax();
            QCOMPARE(drawn_map(*document), expected_map(app.text()));
            ++steps;
        }
        // Each undo and redo brings back blocks that were split, joined or
        // removed, with whatever they carried before.
        while (document->isUndoAvailable()) {
            app.builder->undo_action();
            QCOMPARE(drawn_map(*document), expected_map(app.text()));
        }
        QCOMPARE(app.text(), u"\n"_s);
        while (document->isRedoAvailable()) {
            app.builder->redo_action();
            QCOMPARE(drawn_map(*document), expected_map(app.text()));
        }
        QVERIFY(steps > 0);
    }

    void random_edits_stay_exact()
    {
        // Typing, deleting across lines, undo and redo, sometimes several of
        // them before one colouring, as fast typing with key repeat does.
        const QStringList pieces = { u"<"_s, u">"_s, u"\""_s, u"!"_s, u"<!--"_s, u"-->"_s, u"\n"_s,
            u"a="_s, u"\u00a0"_s, u"x"_s };
        App app;
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        QRandomGenerator random(99);
        for (int step = 0; step < 600; ++step) {
            const int end = document->characterCount() - 1;
            QTextCursor cursor(document);
            cursor.setPosition(random.bounded(end + 1));
            switch (random.bounded(6)) {
            case 0:
            case 1:
            case 2:
                cursor.insertText(
                    pieces[random.bounded(pieces.size())] + pieces[random.bounded(pieces.size())]);
                break;
            case 3:
                cursor.setPosition(
                    std::min(end, cursor.position() + random.bounded(12)), QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
                break;
            case 4:
                pane.undo();
                break;
            case 5:
                pane.redo();
                break;
            }
            if (random.bounded(3) != 0) {
                app.builder->highlight_syntax();
                const QString text = app.text();
                if (drawn_map(*document) != expected_map(text))
                    qWarning("step %d", step);
                QCOMPARE(drawn_map(*document), expected_map(text));
            }
        }
    }

    void colouring_is_not_an_edit()
    {
        App app;
        app.root->resize(900, 500);
        app.root->show();
        QVERIFY(QTest::qWaitForWindowExposed(app.root.get()));
        EditorPane &pane = app.pane();
        QTextDocument *document = pane.document();
        QSignalSpy changes(document, &QTextDocument::contentsChange);
        QSignalSpy commands(document, &QTextDocument::undoCommandAdded);

        // A quote typed at the top recolours the whole text after it, and an
        // undo recolours it back: the history sees only the edits, and the
        // quote can still be redone.
        const Edit quote = edits[1];
        apply(document, quote);
        pane.undo();
        QCOMPARE(changes.count(), 2);
        QCOMPARE(commands.count(), 1);
        QVERIFY(document->isRedoAvailable());
        QCOMPARE(drawn_map(*document), expected_map(app.text()));

        app.set_cursor(400, 250);
        pane.verticalScrollBar()->setValue(20);
        const EditorState before(app);
        QCOMPARE(before.vertical_scroll, 20);
        QCOMPARE(before.colours, expected_map(before.text));
        const bool modified = document->isModified();
        changes.clear();
        commands.clear();

        app.builder->highlight_syntax();
        pane.viewport()->repaint();

        // One run, and nothing else changed: not even the colours, which
        // were right already.
        EditorState after(app);
        QCOMPARE(after.colouring_runs, before.colouring_runs + 1);
        after.colouring_runs = before.colouring_runs;
        QCOMPARE(after, before);
        QCOMPARE(document->isModified(), modified);
        QCOMPARE(changes.count(), 0);
        QCOMPARE(commands.count(), 0);

        app.builder->redo_action();
        QCOMPARE(app.text().count(u'"'), before.text.count(u'"') + 1);
        QCOMPARE(drawn_map(*document), expected_map(app.text()));
    }

    void key_release_recolours_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("nominal: a letter") << int(Qt::Key_A);
        QTest::newRow("nominal: a modifier that changes nothing") << int(Qt::Key_Shift);
    }
    void key_release_recolours()
    {
        QFETCH(int, key);
        App app;
        QTextDocument *document = app.pane().document();
        apply(document, edits[1]);
        const int runs = app.colouring_runs();
        QTest::keyRelease(&app.pane(), static_cast<Qt::Key>(key));
        QCOMPARE(app.colouring_runs(), runs + 1);
        QCOMPARE(drawn_map(*document), expected_map(app.text()));
    }
};

QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
