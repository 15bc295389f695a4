// The find bar over a real pane: what typing in its field, its buttons and
// its keys do to the selection, the label, the text and its undo history.

#include "escaped_text.h"
#include "file_faults.h"
#include "find/count_text.h"
#include "find/find_bar.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <malloc.h>

#include <memory>

using namespace pagewright;
using pagewright::testing::AddressSpaceLimit;
using pagewright::testing::escaped;
using namespace Qt::StringLiterals;

namespace {

// The pane with the bar under it, as the window holds them.
struct Cell
{
    std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
    EditorPane *pane = new EditorPane(widget.get());
    FindBar *bar = new FindBar(pane, widget.get());

    explicit Cell(const QString &text)
    {
        auto *column = new QVBoxLayout(widget.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        column->addWidget(pane, 1);
        column->addWidget(bar);
        bar->hide();
        widget->resize(800, 400);
        pane->set_text(text);
        widget->show();
        if (!QTest::qWaitForWindowExposed(widget.get()))
            qWarning("the window was not shown");
        pane->setFocus();
    }

    QString selected() const
    {
        return u"%1..%2"_s.arg(pane->selection_start()).arg(pane->selection_end());
    }
    // Types `keys` into the find field as the user does.
    void type(const QString &keys) const { QTest::keyClicks(bar->find_field(), keys); }
    bool settled() const { return !bar->is_busy(); }
};

// How many pixels of the viewport carry the mark colour, in all or over
// the characters [from, to) of one line.
int marked_pixels(EditorPane *pane, qsizetype from = -1, qsizetype to = -1)
{
    const QImage image = pane->viewport()->grab().toImage();
    QRect area = image.rect();
    if (from >= 0)
        area = pane->cursor_rect(from).united(pane->cursor_rect(to));
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            n += image.pixelColor(x, y) == QColor(0x61, 0x32, 0x14);
    }
    return n;
}

} // namespace

class FindBarTest : public QObject
{
    Q_OBJECT

private slots:
    void typing_selects_the_first_match_at_or_after_the_cursor();
    void next_and_previous_go_round_and_say_so_data();
    void next_and_previous_go_round_and_say_so();
    void regular_expressions_step_off_the_window_thread();
    void a_regular_expression_leaves_no_copy_of_the_page_behind();
    void the_label_says_where_while_the_count_runs_data();
    void the_label_says_where_while_the_count_runs();
    void the_place_is_counted_far_from_where_the_count_began_data();
    void the_place_is_counted_far_from_where_the_count_began();
    void a_broken_expression_shows_qts_error();
    void runaway_backtracking_leaves_the_window_answering();
    void matches_on_screen_are_marked_until_escape_data();
    void matches_on_screen_are_marked_until_escape();
    void escape_gives_the_focus_back_with_the_match_selected();
    void opening_takes_the_selection();
    void tab_goes_from_the_pattern_to_the_replacement_data();
    void tab_goes_from_the_pattern_to_the_replacement();
    void replace_all_data();
    void replace_all();
    void replace_all_makes_one_copy_of_the_page_data();
    void replace_all_makes_one_copy_of_the_page();
    void replace_all_of_an_expression_leaves_the_window_answering();
    void under_a_memory_limit_data();
    void under_a_memory_limit();
    void replace_replaces_the_match_and_goes_on();
    void replace_in_selection();
    void grouped_counts();
};

void FindBarTest::typing_selects_the_first_match_at_or_after_the_cursor()
{
    Cell cell(u"one two one two one"_s);
    cell.pane->set_selection(5, 5);
    cell.bar->open_find();
    cell.type(u"o"_s);
    QCOMPARE(cell.selected(), u"6..7"_s); // the "o" of "two"
    cell.type(u"n"_s);
    QCOMPARE(cell.selected(), u"8..10"_s); // "on" of the second "one"
    cell.type(u"e"_s);
    QCOMPARE(cell.selected(), u"8..11"_s); // grown where it stood
    QTRY_COMPARE(cell.bar->status(), u"2 of 3"_s);
    cell.type(u"x"_s);
    QCOMPARE(cell.bar->status(), u"No matches"_s);
    QCOMPARE(cell.selected(), u"8..11"_s);
}

void FindBarTest::next_and_previous_go_round_and_say_so_data()
{
    QTest::addColumn<bool>("regex");
    QTest::newRow("plain") << false;
    QTest::newRow("regular expression") << true;
}

void FindBarTest::next_and_previous_go_round_and_say_so()
{
    QFETCH(bool, regex);
    Cell cell(u"ab\nab\nab"_s);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(regex);
    cell.type(regex ? u"a."_s : u"ab"_s);
    QTRY_VERIFY(cell.settled());
    QCOMPARE(cell.selected(), u"0..2"_s);
    QCOMPARE(cell.bar->status(), u"1 of 3"_s);

    // Return and Next go on, Shift+Return and Previous go back.
    QTest::keyClick(cell.bar->find_field(), Qt::Key_Return);
    QTRY_COMPARE(cell.selected(), u"3..5"_s);
    QTRY_COMPARE(cell.bar->status(), u"2 of 3"_s);
    cell.bar->find_next();
    QTRY_COMPARE(cell.selected(), u"6..8"_s); // the match at the very end
    cell.bar->find_next();
    QTRY_COMPARE(cell.selected(), u"0..2"_s);
    QTRY_COMPARE(cell.bar->status(), u"1 of 3 (wrapped around)"_s);
    QTest::keyClick(cell.bar->find_field(), Qt::Key_Return, Qt::ShiftModifier);
    QTRY_COMPARE(cell.selected(), u"6..8"_s);
    QTRY_COMPARE(cell.bar->status(), u"3 of 3 (wrapped around)"_s);
    cell.bar->find_previous();
    QTRY_COMPARE(cell.selected(), u"3..5"_s);
    QTRY_COMPARE(cell.bar->status(), u"2 of 3"_s);
}

void FindBarTest::regular_expressions_step_off_the_window_thread()
{
    Cell cell(u"x\nfoo\nbar foo"_s);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(true);
    // Across lines, found by the worker: the answer comes after the call returns.
    cell.bar->find_field()->setText(u"o\\nb"_s);
    QCOMPARE(cell.selected(), u"0..0"_s);
    QTRY_COMPARE(cell.selected(), u"4..7"_s);
    QTRY_COMPARE(cell.bar->status(), u"1 of 1"_s);
}

// The worker copies the page for itself and lets the copy go when it is done;
// the bar holds none, so that the window's thread never has to make one.
void FindBarTest::a_regular_expression_leaves_no_copy_of_the_page_behind()
{
    const QString line = u"<p class=\"item\">some text</p>\n"_s;
    Cell cell(line.repeated(1 << 20)); // 64 MB of units
    const std::size_t page = std::size_t(cell.pane->store().size()) * sizeof(char16_t);
    const auto mapped = [] { return std::size_t(mallinfo2().hblkhd); };
    const std::size_t before = mapped();
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(true);
    cell.bar->find_field()->setText(u"it[e]m\\b(?=\"> x)"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 20000);
    QCOMPARE(cell.bar->status(), u"No matches"_s);
    cell.bar->find_next();
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 20000);
    QTRY_VERIFY2(mapped() < before + page / 2,
        qPrintable(u"%1 MB more than before"_s.arg((qint64(mapped()) - qint64(before)) >> 20)));
}

void FindBarTest::the_label_says_where_while_the_count_runs_data()
{
    QTest::addColumn<bool>("regular");
    QTest::newRow("plain") << false;
    QTest::newRow("regular expression") << true;
}

// On a big page the count runs behind the first match: the label never goes
// empty while a match is selected, and says what is known.
void FindBarTest::the_label_says_where_while_the_count_runs()
{
    QFETCH(bool, regular);
    const QString filler = QString(5 << 20, u'.');
    Cell cell(u"ab"_s + filler + u"ab"_s + filler + u"ab"_s);
    cell.pane->set_cursor_keeping_view(filler.size(), filler.size());
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(regular);
    cell.bar->find_field()->setText(u"ab"_s);
    QTRY_COMPARE(cell.selected(), u"%1..%2"_s.arg(filler.size() + 2).arg(filler.size() + 4));
    const QString first = cell.bar->status();
    QVERIFY2(first == u"1+"_s || first == u"2+"_s || first == u"2 of 2+"_s || first == u"2 of 3"_s,
        qPrintable(first));
    // The count goes on in steps of its own; whatever it says on the way is
    // one of these.
    while (!cell.settled()) {
        QCoreApplication::processEvents();
        const QString now = cell.bar->status();
        QVERIFY2(now == u"1+"_s || now == u"2+"_s || now == u"2 of 2+"_s || now == u"2 of 3"_s,
            qPrintable(now));
    }
    QCOMPARE(cell.bar->status(), u"2 of 3"_s);
}

void FindBarTest::the_place_is_counted_far_from_where_the_count_began_data()
{
    QTest::addColumn<bool>("regular");
    QTest::newRow("plain") << false;
    QTest::newRow("regular expression") << true;
}

// The count keeps no list of every match: a match far from where it began,
// reached by Next, is still given its place among them all.
void FindBarTest::the_place_is_counted_far_from_where_the_count_began()
{
    QFETCH(bool, regular);
    const QString filler = QString(600000, u'.');
    Cell cell(filler + u"ab"_s + filler + u"ab"_s + filler + u"ab"_s);
    cell.pane->set_cursor_keeping_view(0, 0);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(regular);
    cell.bar->find_field()->setText(u"ab"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 20000);
    QCOMPARE(cell.bar->status(), u"1 of 3"_s);
    for (const QString &then : { u"2 of 3"_s, u"3 of 3"_s, u"1 of 3 (wrapped around)"_s }) {
        cell.bar->find_next();
        QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 20000);
        QCOMPARE(cell.bar->status(), then);
    }
}

void FindBarTest::a_broken_expression_shows_qts_error()
{
    Cell cell(u"a(b"_s);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(true);
    cell.bar->find_field()->setText(u"a("_s);
    const QRegularExpression qt(u"a("_s);
    QCOMPARE(cell.bar->status(),
        u"%1 at position %2"_s.arg(qt.errorString()).arg(qt.patternErrorOffset()));
    QCOMPARE(cell.selected(), u"0..0"_s);
    QVERIFY(cell.settled());
    // As plain text the same field finds it.
    cell.bar->regular_expression()->setChecked(false);
    QCOMPARE(cell.selected(), u"0..2"_s);
}

// The expression backtracks for as long as PCRE2 lets it: the bar must hand
// it to the worker and come back to the event loop at once, answer keys while
// it runs, and say so when PCRE2 gives up.
void FindBarTest::runaway_backtracking_leaves_the_window_answering()
{
    Cell cell(u"start\n"_s + QString(100000, u'a') + u"b\nend"_s);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(true);
    cell.bar->find_field()->setText(u"(a+)+$"_s);
    QVERIFY(cell.bar->is_busy());
    QCOMPARE(cell.bar->status(), QString());
    // Keys go on being answered while it runs.
    QTest::keyClick(cell.bar->find_field(), Qt::Key_End);
    QTest::keyClicks(cell.bar->find_field(), u"x"_s);
    QCOMPARE(cell.bar->find_field()->text(), u"(a+)+$x"_s);
    QTest::keyClick(cell.bar->find_field(), Qt::Key_Backspace);
    QTRY_COMPARE(cell.bar->status(), u"the pattern is too complex"_s);
    QTRY_VERIFY(cell.settled());
    QCOMPARE(cell.selected(), u"0..0"_s);
}

void FindBarTest::matches_on_screen_are_marked_until_escape_data()
{
    QTest::addColumn<bool>("regex");
    QTest::newRow("plain") << false;
    QTest::newRow("regular expression") << true;
}

// An expression's marks come from the count on the worker; after an edit
// they move with the text at once, before the count is made again.
void FindBarTest::matches_on_screen_are_marked_until_escape()
{
    QFETCH(bool, regex);
    Cell cell(u"cat dog cat\ncat"_s);
    QCOMPARE(marked_pixels(cell.pane), 0);
    cell.bar->open_find();
    cell.bar->regular_expression()->setChecked(regex);
    cell.type(regex ? u"c.t"_s : u"cat"_s);
    QTRY_VERIFY(cell.settled());
    // The second and third are marked; the first is selected, its mark covered.
    QVERIFY(marked_pixels(cell.pane, 8, 11) > 20);
    QVERIFY(marked_pixels(cell.pane, 12, 15) > 20);
    QCOMPARE(marked_pixels(cell.pane, 0, 3), 0);
    QCOMPARE(marked_pixels(cell.pane, 4, 7), 0);
    // An edit moves the marks with the text.
    cell.pane->set_selection(0, 0);
    cell.pane->insert_at_cursor(u"  "_s);
    QVERIFY(marked_pixels(cell.pane, 2, 5) > 20);
    QVERIFY(marked_pixels(cell.pane, 10, 13) > 20);
    QCOMPARE(marked_pixels(cell.pane, 6, 9), 0);
    cell.bar->close_bar();
    QCOMPARE(marked_pixels(cell.pane), 0);
}

void FindBarTest::escape_gives_the_focus_back_with_the_match_selected()
{
    Cell cell(u"alpha beta gamma"_s);
    cell.widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(cell.widget.get()));
    cell.bar->open_find();
    QVERIFY(cell.bar->isVisible());
    QCOMPARE(QApplication::focusWidget(), cell.bar->find_field());
    cell.type(u"beta"_s);
    // Tab reaches the other parts of the bar.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(),
        static_cast<QWidget *>(cell.bar->findChildren<QPushButton *>().at(0)));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(cell.bar->isHidden());
    QCOMPARE(QApplication::focusWidget(), cell.pane);
    QCOMPARE(cell.selected(), u"6..10"_s);
    // Opening again while it is open puts the focus back in the field, its text selected.
    cell.bar->open_find();
    cell.pane->setFocus();
    cell.bar->open_find();
    QCOMPARE(QApplication::focusWidget(), cell.bar->find_field());
    QCOMPARE(cell.bar->find_field()->selectedText(), u"beta"_s);
}

void FindBarTest::tab_goes_from_the_pattern_to_the_replacement_data()
{
    QTest::addColumn<bool>("replacing");
    QTest::addColumn<QStringList>("chain"); // the accessible names or texts that Tab reaches
    QTest::newRow("nominal: replace bar")
        << true
        << QStringList { u"Find"_s, u"Replace with"_s, u"Previous"_s, u"Next"_s, u"Replace"_s,
               u"Replace All"_s, u"Match case"_s, u"Whole words"_s, u"Regular expression"_s,
               u"In selection"_s };
    QTest::newRow("nominal: find bar")
        << false
        << QStringList { u"Find"_s, u"Previous"_s, u"Next"_s, u"Match case"_s, u"Whole words"_s,
               u"Regular expression"_s };
}

// Tab from "Find" reaches "Replace with" before any button, so that the
// replacement typed next goes where it belongs.
void FindBarTest::tab_goes_from_the_pattern_to_the_replacement()
{
    QFETCH(bool, replacing);
    QFETCH(QStringList, chain);
    Cell cell(u"alpha beta"_s);
    cell.widget->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(cell.widget.get()));
    replacing ? cell.bar->open_replace() : cell.bar->open_find();
    QStringList reached;
    for (qsizetype i = 0; i < chain.size(); ++i) {
        QWidget *focus = QApplication::focusWidget();
        QVERIFY(focus);
        if (auto *field = qobject_cast<QLineEdit *>(focus))
            reached << field->accessibleName();
        else if (auto *button = qobject_cast<QAbstractButton *>(focus))
            reached << button->text();
        else
            reached << focus->objectName();
        QTest::keyClick(focus, Qt::Key_Tab);
    }
    QCOMPARE(reached, chain);
}

void FindBarTest::opening_takes_the_selection()
{
    Cell cell(u"one two\nthree"_s);
    cell.pane->set_selection(4, 7);
    cell.bar->open_find();
    QCOMPARE(cell.bar->find_field()->text(), u"two"_s);
    QCOMPARE(cell.selected(), u"4..7"_s);
    QVERIFY(!cell.bar->is_replacing());
    cell.bar->close_bar();

    // Over several lines the field keeps its text and "In selection" is checked.
    cell.pane->set_selection(2, 10);
    cell.bar->open_replace();
    QVERIFY(cell.bar->is_replacing());
    QCOMPARE(cell.bar->find_field()->text(), u"two"_s);
    QVERIFY(cell.bar->in_selection()->isChecked());
    cell.bar->close_bar();
    cell.pane->set_selection(0, 0);
    cell.bar->open_replace();
    QVERIFY(!cell.bar->in_selection()->isChecked());
}

void FindBarTest::replace_all_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("status");

    QTest::newRow("plain") << u"a-b-c"_s << u"-"_s << false << u"+"_s << u"a+b+c"_s
                           << u"Replaced 2"_s;
    QTest::newRow("empty replacement")
        << u"a-b-c"_s << u"-"_s << false << QString() << u"abc"_s << u"Replaced 2"_s;
    QTest::newRow("captures") << u"x=1, y=2"_s << u"(\\w)=(\\d)"_s << true << u"\\2=\\1"_s
                              << u"1=x, 2=y"_s << u"Replaced 2"_s;
    QTest::newRow("an empty match at the very end")
        << u"ab"_s << u"\\z"_s << true << u"!"_s << u"ab!"_s << u"Replaced 1"_s;
    QTest::newRow("the count in thousands") << QString(1234, u'a') << u"a"_s << false << u"b"_s
                                            << QString(1234, u'b') << u"Replaced 1,234"_s;
    QTest::newRow("none") << u"abc"_s << u"x"_s << false << u"y"_s << u"abc"_s << u"No matches"_s;
    QTest::newRow("\\C, which could split a pair, is refused")
        << u"a😀b"_s << u"\\C"_s << true << u"-"_s << u"a😀b"_s
        << u"\\C is refused: it can split a character in two (use . for any character)"_s;
}

// One undo step back to the text whole, the view where it was, and the
// text's colours asked for again.
void FindBarTest::replace_all()
{
    QFETCH(QString, text);
    QFETCH(QString, find);
    QFETCH(bool, regex);
    QFETCH(QString, with);
    QFETCH(QString, expected);
    QFETCH(QString, status);
    QString page;
    for (int i = 0; i < 200; ++i)
        page += u"line %1\n"_s.arg(i);
    page += text;
    Cell cell(page);
    cell.pane->verticalScrollBar()->setValue(60);
    cell.bar->open_replace();
    cell.bar->regular_expression()->setChecked(regex);
    cell.bar->find_field()->setText(find);
    cell.bar->replace_field()->setText(with);
    QTRY_VERIFY(cell.settled());
    cell.pane->verticalScrollBar()->setValue(60);
    QSignalSpy replaced(cell.bar, &FindBar::text_replaced);
    const qint64 edits = cell.pane->edit_count();
    cell.bar->replace_every_match();
    QTRY_VERIFY(cell.settled());
    QCOMPARE(cell.bar->status(), status);
    QCOMPARE(escaped(cell.pane->whole_text().mid(page.size() - text.size()).chopped(1)),
        escaped(expected));
    QCOMPARE(cell.pane->verticalScrollBar()->value(), 60);
    if (expected == text) {
        QCOMPARE(cell.pane->edit_count(), edits);
        QCOMPARE(replaced.count(), 0);
        return;
    }
    QCOMPARE(replaced.count(), 1);
    QVERIFY(cell.pane->is_modified());
    cell.pane->undo();
    QCOMPARE(escaped(cell.pane->whole_text()), escaped(page + u"\n"_s));
    cell.pane->redo();
    QCOMPARE(cell.pane->whole_text().right(expected.size() + 1), expected + u"\n"_s);
}

// The kilobytes of the process's resident memory, or its peak since the
// last reset.
qint64 resident_kb(const char *field)
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(field))
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

void FindBarTest::replace_all_makes_one_copy_of_the_page_data()
{
    QTest::addColumn<bool>("regex");
    QTest::addColumn<QString>("find");
    QTest::newRow("plain") << false << u"\"item\""_s;
    QTest::newRow("regular expression") << true << u"\\bitem\\b"_s;
}

// While every match is replaced, the page is held twice at most: the text as
// it is and the new one. Neither the matches found nor the colours of the
// text taken away may add a fraction of a page to that.
void FindBarTest::replace_all_makes_one_copy_of_the_page()
{
    QFETCH(bool, regex);
    QFETCH(QString, find);
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer keeps freed memory in quarantine: the peak says nothing here");
#endif
    const QString lines = u"<p class=\"none\">some text</p>\n"_s.repeated(15)
        + u"<p class=\"item\">some text</p>\n"_s;
    Cell cell(lines.repeated(1 << 16)); // 60 MB of units
    // Coloured, as in the window.
    Highlighter highlighter(cell.pane->document());
    cell.pane->set_text_colours({ [&](qsizetype from, qsizetype to, std::vector<signed char> &out) {
                                     highlighter.classes(from, to, out);
                                 },
        {} });
    const auto detach = qScopeGuard([&] { cell.pane->set_text_colours({}); });
    cell.pane->viewport()->repaint();
    // Coloured to the end, as the idle scan leaves it.
    std::vector<signed char> last;
    highlighter.classes(cell.pane->store().size() - 1, cell.pane->store().size(), last);
    // The gap away from the end, as after typing in the middle.
    cell.pane->set_cursor_keeping_view(1, 1);
    cell.pane->replace_selection(u"x"_s);
    const qint64 page_kb = cell.pane->store().size() * qint64(sizeof(char16_t)) / 1024;
    QFile reset(u"/proc/self/clear_refs"_s);
    if (!reset.open(QIODevice::WriteOnly) || reset.write("5") != 1)
        QSKIP("the peak of resident memory cannot be reset here");
    reset.close();
    const qint64 before = resident_kb("VmRSS:");
    // Searching, counting and replacing, all of it held to one more page.
    cell.bar->open_replace();
    cell.bar->regular_expression()->setChecked(regex);
    cell.bar->find_field()->setText(find);
    cell.bar->replace_field()->setText(u"thing"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 20000);
    // Read as the replacement is taken: the count of the new text that
    // follows makes a copy of its own.
    qint64 peak = -1;
    connect(cell.bar, &FindBar::text_replaced, [&] { peak = resident_kb("VmHWM:"); });
    cell.bar->replace_every_match();
    QTRY_VERIFY_WITH_TIMEOUT(peak >= 0, 20000);
    QCOMPARE(cell.bar->status(), u"Replaced 65,536"_s);
    const qint64 more = peak - before;
    QVERIFY2(more < page_kb * 5 / 4,
        qPrintable(u"%1 MB more for a page of %2 MB"_s.arg(more >> 10).arg(page_kb >> 10)));
}

// Replace All of an expression runs on the worker: the window answers keys
// while it runs, an edit made meanwhile stays and the replacement is dropped,
// and PCRE2 giving up is said.
void FindBarTest::replace_all_of_an_expression_leaves_the_window_answering()
{
    const QString page = u"start\n"_s + QString(100000, u'a') + u"b\nend"_s;
    Cell cell(page);
    cell.bar->open_replace();
    cell.bar->regular_expression()->setChecked(true);
    cell.bar->find_field()->setText(u"(a+)+$"_s);
    QTRY_VERIFY(cell.settled());
    cell.bar->replace_field()->setText(u"x"_s);

    cell.bar->replace_every_match();
    QCOMPARE(cell.bar->status(), u"Replacing…"_s);
    QTest::keyClicks(cell.bar->replace_field(), u"y"_s);
    QCOMPARE(cell.bar->replace_field()->text(), u"xy"_s);
    QTRY_COMPARE(cell.bar->status(), u"the pattern is too complex"_s);
    QVERIFY(cell.settled());
    QCOMPARE(cell.pane->whole_text(), page + u"\n"_s);

    cell.bar->replace_every_match();
    cell.pane->set_selection(0, 0);
    QTest::keyClicks(cell.pane, u"<"_s);
    QCOMPARE(cell.bar->status(), u"Not replaced: the text was edited"_s);
    QTRY_VERIFY(cell.settled());
    QCOMPARE(cell.pane->whole_text(), u"<"_s + page + u"\n"_s);
    cell.pane->undo();
    QVERIFY(!cell.pane->is_modified());
}

void FindBarTest::under_a_memory_limit_data()
{
    QTest::addColumn<QString>("find");
    QTest::addColumn<bool>("regex");
    QTest::addColumn<bool>("replace"); // or count only
    QTest::addColumn<QString>("with");
    QTest::addColumn<QString>("status"); // how it begins
    // A page of 16M units, "ab" over and over, with 80 MB of room beside it.
    QTest::newRow("counting an empty match at every place")
        << u"x*"_s << true << false << QString() << u"1 of 16,777,217"_s;
    QTest::newRow("counting a dense plain pattern")
        << u"a"_s << false << false << QString() << u"1 of 8,388,608"_s;
    QTest::newRow("replacing a letter by 1,000: past the bound")
        << u"b"_s << false << true << QString(1000, u'z')
        << u"Not replaced: the new text would be 16,016 MB, more than 4 times the page"_s;
    QTest::newRow("replacing an empty match at every place: past the memory")
        << u"x*"_s << true << true << u"-"_s
        << u"Not replaced: the new text would need 65 MB and "_s;
    QTest::newRow("replacing what fits")
        << u"b"_s << false << true << QString() << u"Replaced 8,388,608"_s;
}

// Counting and replacing keep to the memory there is: a count holds no
// record per match, and a Replace All that would not fit is refused before
// anything changes. Then typing goes on.
void FindBarTest::under_a_memory_limit()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("AddressSanitizer reserves more address space than any limit would leave");
#endif
    QFETCH(QString, find);
    QFETCH(bool, regex);
    QFETCH(bool, replace);
    QFETCH(QString, with);
    QFETCH(QString, status);
    const QString page = u"ab"_s.repeated(8 << 20);
    Cell cell(page);
    cell.pane->set_cursor_keeping_view(0, 0);
    cell.bar->open_replace();
    cell.bar->regular_expression()->setChecked(regex);
    cell.bar->replace_field()->setText(with);
    // The worker's threads once before the limit, so that their stacks and
    // the C library's memory pools for them are not counted against it.
    cell.bar->find_field()->setText(u"(\\d)"_s);
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 60000);
    ::malloc_trim(0);
    AddressSpaceLimit limit(rlim_t(80) << 20);
    QVERIFY(limit.active());
    cell.bar->find_field()->setText(find);
    QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 60000);
    if (replace) {
        cell.bar->replace_every_match();
        QTRY_VERIFY_WITH_TIMEOUT(cell.settled(), 60000);
    }
    QVERIFY2(cell.bar->status().startsWith(status), qPrintable(cell.bar->status()));
    const bool replaced = status.startsWith(u"Replaced"_s);
    QCOMPARE(cell.pane->store().size() == page.size(), !replaced);
    // Typing goes on.
    cell.pane->setFocus();
    cell.pane->set_cursor_keeping_view(0, 0);
    QTest::keyClicks(cell.pane, u"<"_s);
    QCOMPARE(cell.pane->store().at(0), QChar(u'<'));
}

void FindBarTest::replace_replaces_the_match_and_goes_on()
{
    Cell cell(u"cat cat dog cat"_s);
    cell.bar->open_replace();
    cell.type(u"cat"_s);
    cell.bar->replace_field()->setText(u"lion"_s);
    QCOMPARE(cell.selected(), u"0..3"_s);
    cell.bar->replace_this();
    QCOMPARE(cell.pane->whole_text(), u"lion cat dog cat\n"_s);
    QCOMPARE(cell.selected(), u"5..8"_s);
    // Return in the replace field does the same.
    QTest::keyClick(cell.bar->replace_field(), Qt::Key_Return);
    QCOMPARE(cell.pane->whole_text(), u"lion lion dog cat\n"_s);
    QCOMPARE(cell.selected(), u"14..17"_s);
    // A selection that is no match is not replaced: the next match is found.
    cell.pane->set_selection(10, 13);
    cell.bar->replace_this();
    QCOMPARE(cell.pane->whole_text(), u"lion lion dog cat\n"_s);
    QCOMPARE(cell.selected(), u"14..17"_s);
    // Each replacement is a step of its own.
    cell.pane->undo();
    QCOMPARE(cell.pane->whole_text(), u"lion cat dog cat\n"_s);
}

void FindBarTest::replace_in_selection()
{
    Cell cell(u"a.a\nb.b\nc.c\nd.d"_s);
    cell.pane->set_selection(4, 11); // "b.b\nc.c"
    cell.bar->open_replace();
    QVERIFY(cell.bar->in_selection()->isChecked());
    cell.bar->find_field()->setText(u"."_s);
    cell.bar->replace_field()->setText(u"::"_s);
    cell.bar->replace_every_match();
    QCOMPARE(cell.pane->whole_text(), u"a.a\nb::b\nc::c\nd.d\n"_s);
    QCOMPARE(cell.bar->status(), u"Replaced 2"_s);
    // The replaced stretch is selected, ready for another round.
    QCOMPARE(cell.selected(), u"4..13"_s);
    cell.pane->undo();
    QCOMPARE(cell.pane->whole_text(), u"a.a\nb.b\nc.c\nd.d\n"_s);
}

void FindBarTest::grouped_counts()
{
    QCOMPARE(grouped_count(0), u"0"_s);
    QCOMPARE(grouped_count(999), u"999"_s);
    QCOMPARE(grouped_count(1234), u"1,234"_s);
    QCOMPARE(grouped_count(1000000), u"1,000,000"_s);
}

QTEST_MAIN(FindBarTest)
#include "tst_find_bar.moc"
