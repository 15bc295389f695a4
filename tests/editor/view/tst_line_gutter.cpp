// The line numbers beside the pane: their width follows the digits of the
// line count, the caret's line is marked, a click selects a whole line, and
// hidden they give the room back to the text.

#include "view/editor_pane.h"
#include "view/line_gutter.h"
#include "view/pane_painter.h"

#include <QApplication>
#include <QImage>
#include <QScrollBar>
#include <QTest>

#include <memory>

using namespace pagewright;

namespace {

QString lines_of(int count)
{
    QStringList lines;
    for (int i = 0; i < count; ++i)
        lines << QStringLiteral("<p>line %1</p>").arg(i + 1);
    return lines.join(u'\n');
}

struct Shown
{
    std::unique_ptr<EditorPane> pane = std::make_unique<EditorPane>();
    LineGutter *gutter = new LineGutter(pane.get());

    explicit Shown(const QString &text)
    {
        pane->set_text(text);
        pane->resize(600, 400);
        pane->show();
        if (!QTest::qWaitForWindowExposed(pane.get()))
            qWarning("the pane was not shown");
    }
    // The y of the middle of shown line `line`.
    int y_of(Line line) const
    {
        return PanePainter::margin + int(line - pane->first_shown_line()) * pane->line_height()
            + pane->line_height() / 2;
    }
    // Whether the gutter's row of `line` carries the caret line's colour.
    bool marked(Line line) const
    {
        const QImage image = gutter->grab().toImage();
        return image.pixelColor(1, y_of(line)) == LineGutter::caret_line_colour;
    }
};

} // namespace

class TestLineGutter : public QObject
{
    Q_OBJECT

private slots:
    void width_follows_the_digits_data()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("digits");
        QTest::newRow("nominal: one line, room for two digits") << 1 << 2;
        QTest::newRow("nominal: 99 lines") << 99 << 2;
        QTest::newRow("nominal: 100 lines") << 100 << 3;
        QTest::newRow("nominal: 999 lines, Return brings a digit") << 999 << 3;
        QTest::newRow("nominal: 12345 lines") << 12345 << 5;
    }

    // The gutter is as wide as its digits, at least two; the text starts
    // right after it; a line feed that brings another digit widens it, and
    // its undo narrows it again.
    void width_follows_the_digits()
    {
        QFETCH(int, lines);
        QFETCH(int, digits);
        Shown shown(lines_of(lines));
        const int digit = QFontMetrics(shown.pane->font()).horizontalAdvance(u'0');
        const int width = shown.gutter->width();
        QCOMPARE(width, LineGutter::width_for(lines, shown.pane->font()));
        QCOMPARE(
            LineGutter::width_for(lines * 10, shown.pane->font()) - width, lines >= 10 ? digit : 0);
        QCOMPARE(shown.pane->viewport()->x(), shown.gutter->x() + width);
        QCOMPARE(width - LineGutter::width_for(1, shown.pane->font()), (digits - 2) * digit);

        shown.pane->set_selection(0, 0);
        QTest::keyClick(shown.pane.get(), Qt::Key_Return);
        QCOMPARE(shown.gutter->width(), LineGutter::width_for(lines + 1, shown.pane->font()));
        QTest::keyClick(shown.pane.get(), Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(shown.gutter->width(), width);
    }

    void click_selects_the_whole_line_data()
    {
        QTest::addColumn<QList<int>>("clicks"); // lines clicked; a negative one with Shift
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        const int line = QStringLiteral("<p>line 1</p>\n").size(); // lines 1 to 9 are this long
        QTest::newRow("nominal: the first line with its line feed")
            << QList<int> { 0 } << 0 << line;
        QTest::newRow("nominal: the third line") << QList<int> { 2 } << 2 * line << 3 * line;
        QTest::newRow("nominal: the last line, which has no line feed")
            << QList<int> { 4 } << 4 * line << 5 * line - 1;
        QTest::newRow("nominal: Shift extends by whole lines")
            << QList<int> { 1, -3 } << line << 4 * line;
        QTest::newRow("robustness: below the last line takes the last line")
            << QList<int> { 30 } << 4 * line << 5 * line - 1;
    }

    // A click in the gutter selects its line whole, with its line feed, and
    // gives the pane the keyboard.
    void click_selects_the_whole_line()
    {
        QFETCH(QList<int>, clicks);
        QFETCH(int, from);
        QFETCH(int, to);
        Shown shown(lines_of(5));
        shown.gutter->window()->activateWindow();
        for (int line : clicks) {
            const Qt::KeyboardModifiers keys = line < 0 ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::mouseClick(shown.gutter, Qt::LeftButton, keys,
                QPoint(shown.gutter->width() / 2, shown.y_of(std::abs(line))));
        }
        QCOMPARE(shown.pane->selection_start(), from);
        QCOMPARE(shown.pane->selection_end(), to);
        QCOMPARE(shown.pane->cursor_position(), to);
    }

    // The caret's line is marked in the gutter and the mark follows the
    // caret, by keys and after scrolling.
    void caret_line_is_marked()
    {
        Shown shown(lines_of(300));
        shown.pane->set_selection(0, 0);
        QVERIFY(shown.marked(0));
        QVERIFY(!shown.marked(1));
        QTest::keyClick(shown.pane.get(), Qt::Key_Down);
        QTest::keyClick(shown.pane.get(), Qt::Key_Down);
        QVERIFY(shown.marked(2));
        QVERIFY(!shown.marked(0));
        shown.pane->verticalScrollBar()->setValue(100);
        shown.pane->set_cursor_keeping_view(
            shown.pane->store().line_start(105), shown.pane->store().line_start(105));
        QVERIFY(shown.marked(105));
        QVERIFY(!shown.marked(104));
    }

    // Zoomed, the numbers keep to the text: as wide as the new digits and
    // the caret's row where its line is.
    void follows_the_zoom()
    {
        Shown shown(lines_of(300));
        const int width = shown.gutter->width();
        shown.pane->zoom_by(6);
        QVERIFY(shown.gutter->width() > width);
        QCOMPARE(shown.gutter->width(), LineGutter::width_for(300, shown.pane->font()));
        QCOMPARE(shown.pane->viewport()->x(), shown.gutter->x() + shown.gutter->width());
        shown.pane->set_cursor_keeping_view(
            shown.pane->store().line_start(3), shown.pane->store().line_start(3));
        QVERIFY(shown.marked(3));
        QVERIFY(!shown.marked(2));
    }

    // Hidden, the gutter takes no room; shown again, it is back.
    void hiding_gives_the_room_back()
    {
        Shown shown(lines_of(20));
        const int width = shown.gutter->width();
        shown.gutter->set_shown(false);
        QVERIFY(shown.gutter->isHidden());
        QCOMPARE(shown.pane->viewport()->x(), shown.pane->contentsRect().left());
        shown.gutter->set_shown(true);
        QVERIFY(shown.gutter->isVisible());
        QCOMPARE(shown.pane->viewport()->x(), shown.pane->contentsRect().left() + width);
    }
};

QTEST_MAIN(TestLineGutter)
#include "tst_line_gutter.moc"
