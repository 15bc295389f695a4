#include "colour_maps.h"
#include "content/page_template.h"
#include "fixture.h"
#include "random_edits.h"
#include "syntax/highlight_scan.h"
#include "syntax/highlighter.h"
#include "text/text_store.h"

#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <algorithm>

using namespace pagewright;
using namespace Qt::StringLiterals;
using pagewright::testing::App;
using pagewright::testing::coloured_map;
using pagewright::testing::EditorState;
using pagewright::testing::expected_map;
using pagewright::testing::random_edit;

namespace {

const QString T = page_template();

// An edit made straight on the pane, without the colouring step that the
// commands and the key-release hook end with: the colours follow the edit.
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

void apply(EditorPane &pane, const Edit &edit)
{
    const qsizetype from = pane.whole_text().indexOf(edit.find) + edit.offset;
    const qsizetype to = edit.remove < 0 ? pane.store().size() : from + edit.remove;
    pane.set_cursor_keeping_view(from, to);
    pane.replace_selection(edit.insert);
}

QString colours(const App &app) { return coloured_map(app.pane(), app.builder->highlighter()); }

// The classes of [from, to) as Highlighter::classes() gives them, from a scan
// of the whole text.
std::vector<signed char> classes_from_scratch(const QString &text, qsizetype from, qsizetype to)
{
    std::vector<signed char> out(std::size_t(to - from), -1);
    const HighlightRanges ranges = scan_highlights(text);
    const auto lists = ranges.lists();
    for (std::size_t c = 0; c < lists.size(); ++c)
        for (const TextRange &r : *lists[c])
            for (qsizetype i = std::max<qsizetype>(r.start, from);
                 i < std::min<qsizetype>(r.end, to); ++i)
                out[std::size_t(i - from)] = static_cast<signed char>(c);
    return out;
}

} // namespace

class TestHighlighter : public QObject
{
    Q_OBJECT

private slots:
    void start_up_colours_the_template()
    {
        App app;
        const QString map = colours(app);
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
        apply(app.pane(), edits[edit]);
        // The colours follow the edit as it is made, before any key release.
        const QString expected = expected_map(app.text());
        QCOMPARE(colours(app), expected);
        app.builder->highlight_syntax();
        QCOMPARE(colours(app), expected);
    }

    // The pane repaints only the edited lines and the stretches the
    // highlighter says an edit recoloured: every unit whose colour changed
    // outside the edit must lie in one of them.
    void edit_reports_what_it_recoloured_data() { incremental_run_equals_run_from_scratch_data(); }
    void edit_reports_what_it_recoloured()
    {
        QFETCH(int, edit);
        const Edit &e = edits[edit];
        TextStore store;
        store.assign(T);
        Highlighter highlighter(store);
        const QString before = coloured_map(store, highlighter);
        const qsizetype from = T.indexOf(e.find) + e.offset;
        const qsizetype removed = e.remove < 0 ? T.size() - from : e.remove;
        store.replace(from, removed, e.insert);
        std::vector<TextRange> recoloured;
        highlighter.edited(from, removed, e.insert.size(), &recoloured);

        const QString after = coloured_map(store, highlighter);
        QCOMPARE(after, expected_map(store.text() + u'\n'));
        const qsizetype added = e.insert.size();
        for (qsizetype i = 0; i < store.size(); ++i) {
            if (i >= from && i < from + added)
                continue;
            const qsizetype old = i < from ? i : i - added + removed;
            if (after[i] == before[old])
                continue;
            const bool covered = std::any_of(recoloured.begin(), recoloured.end(),
                [i](const TextRange &r) { return r.start <= i && i < r.end; });
            if (!covered)
                qWarning("unit %lld: %c became %c", qlonglong(i), before[old].toLatin1(),
                    after[i].toLatin1());
            QVERIFY(covered);
        }
    }

    void every_run_of_a_session_is_exact()
    {
        App app;
        EditorPane &pane = app.pane();
        int steps = 0;
        for (const Edit &edit : edits) {
            apply(pane, edit);
            app.builder->highlight_syntax();
            QCOMPARE(colours(app), expected_map(app.text()));
            ++steps;
        }
        // Each undo and redo brings back lines that were split, joined or
        // removed.
        while (pane.is_undo_available()) {
            app.builder->undo_action();
            QCOMPARE(colours(app), expected_map(app.text()));
        }
        QCOMPARE(app.text(), u"\n"_s);
        while (pane.is_redo_available()) {
            app.builder->redo_action();
            QCOMPARE(colours(app), expected_map(app.text()));
        }
        QVERIFY(steps > 0);
    }

    void random_edits_stay_exact()
    {
        // Typing, deleting across lines, undo and redo, the colours read
        // after some of them, as a paint between keys reads them.
        const QStringList pieces = { u"<"_s, u">"_s, u"\""_s, u"!"_s, u"<!--"_s, u"-->"_s, u"\n"_s,
            u"a="_s, u"\u00a0"_s, u"x"_s };
        App app;
        EditorPane &pane = app.pane();
        QRandomGenerator random(99);
        for (int step = 0; step < 600; ++step) {
            random_edit(pane, random, pieces, 12);
            if (random.bounded(3) != 0) {
                app.builder->highlight_syntax();
                const QString text = app.text();
                if (colours(app) != expected_map(text))
                    qWarning("step %d", step);
                QCOMPARE(colours(app), expected_map(text));
            }
        }
    }

    // A big text is coloured from its start a stretch per idle turn: edits
    // before, across and past how far it has gone, and colours asked for
    // anywhere meanwhile, give what a scan of the whole text gives.
    void edits_while_a_big_text_is_coloured_stay_exact()
    {
        const QStringList pieces
            = { u"<"_s, u">"_s, u"\""_s, u"!"_s, u"<!--"_s, u"-->"_s, u"\n"_s, u"a="_s, u"x"_s };
        QRandomGenerator random(7);
        QString page;
        while (page.size() < (3 << 20))
            page += T + pieces[random.bounded(int(pieces.size()))];
        TextStore store;
        store.assign(page);
        Highlighter highlighter(store);
        std::vector<signed char> got;
        highlighter.classes(0, 100, got);
        QCOMPARE(got, classes_from_scratch(page, 0, 100));
        for (int step = 0; step < 80; ++step) {
            const qsizetype size = store.size();
            if (step % 20 == 19) {
                // All of it, then a new text, coloured again from its start.
                const QString text = store.text();
                highlighter.classes(0, size, got);
                QCOMPARE(got, classes_from_scratch(text, 0, size));
                const QString fresh = page.mid(random.bounded(1000));
                store.replace(0, size, fresh);
                highlighter.edited(0, size, fresh.size());
                continue;
            }
            const qsizetype from = random.bounded(int(size) + 1);
            // Now and then across much of the text.
            const qsizetype most = step % 7 == 3 ? 1 << 20 : 40;
            const qsizetype removed
                = random.bounded(int(std::min<qsizetype>(most, size - from)) + 1);
            const QString inserted = step % 3 == 0 ? T : pieces[random.bounded(int(pieces.size()))];
            store.replace(from, removed, inserted);
            highlighter.edited(from, removed, inserted.size());
            if (random.bounded(6) == 0)
                QCoreApplication::processEvents();
            const QString text = store.text();
            // Near the start, as a view at the top asks; the rest is read
            // when the round ends.
            for (int look = 0; look < 2; ++look) {
                const qsizetype at = random.bounded(1 << 19);
                const qsizetype to = std::min<qsizetype>(text.size(), at + 300);
                highlighter.classes(at, to, got);
                if (got != classes_from_scratch(text, at, to))
                    qWarning("step %d, colours of %lld", step, qlonglong(at));
                QCOMPARE(got, classes_from_scratch(text, at, to));
            }
        }
    }

    void colouring_is_not_an_edit()
    {
        App app;
        QVERIFY(app.show(900, 500));
        EditorPane &pane = app.pane();
        int changes = 0;
        const QObject listener;
        pane.document().watch(
            WatchOrder::listener, &listener, [&changes](const TextChange &) { ++changes; });

        // A quote typed at the top recolours the whole text after it, and an
        // undo recolours it back: the history sees only the edits, and the
        // quote can still be redone.
        const qint64 edits_before = pane.edit_count();
        apply(pane, edits[1]);
        pane.undo();
        QCOMPARE(changes, 2);
        QCOMPARE(pane.edit_count(), edits_before + 2);
        QVERIFY(pane.is_redo_available());
        QCOMPARE(colours(app), expected_map(app.text()));

        app.set_cursor(400, 250);
        pane.verticalScrollBar()->setValue(20);
        const EditorState before(app);
        QCOMPARE(before.vertical_scroll, 20);
        QCOMPARE(before.colours, expected_map(before.text));
        const bool modified = pane.is_modified();
        changes = 0;

        app.builder->highlight_syntax();
        pane.viewport()->repaint();

        // Nothing changed: not even the colours, which were right already,
        // on screen or off it.
        QCOMPARE(EditorState(app), before);
        QCOMPARE(app.wrong_shown_colours(), QString());
        QCOMPARE(pane.is_modified(), modified);
        QCOMPARE(changes, 0);

        app.builder->redo_action();
        QCOMPARE(app.text().count(u'"'), before.text.count(u'"') + 1);
        QCOMPARE(colours(app), expected_map(app.text()));
    }

    // A key released after an edit leaves the colours of the whole text,
    // and those on screen, exact.
    void key_release_leaves_colours_exact_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("nominal: a letter") << int(Qt::Key_A);
        QTest::newRow("nominal: a modifier that changes nothing") << int(Qt::Key_Shift);
    }
    void key_release_leaves_colours_exact()
    {
        QFETCH(int, key);
        App app;
        QVERIFY(app.show());
        apply(app.pane(), edits[1]);
        QTest::keyRelease(&app.pane(), static_cast<Qt::Key>(key));
        QCOMPARE(colours(app), expected_map(app.text()));
        QCOMPARE(app.wrong_shown_colours(), QString());
    }
};

QTEST_MAIN(TestHighlighter)
#include "tst_highlighter.moc"
