// Zooming the editor pane: by steps of one point from 12 pt, by calls and by
// Ctrl+wheel, with the line height and the scroll ranges following.

#include "view/editor_pane.h"

#include <QApplication>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

using namespace pagewright;

namespace {

// A pane of 200 lines, shown, scrolled to line 50.
std::unique_ptr<EditorPane> scrolled_pane()
{
    auto pane = std::make_unique<EditorPane>();
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("<p>line %1</p>\n").arg(i);
    pane->set_text(text);
    pane->resize(600, 400);
    pane->show();
    pane->verticalScrollBar()->setValue(50);
    return pane;
}

void wheel(EditorPane &pane, int delta, Qt::KeyboardModifiers modifiers)
{
    QWidget *target = pane.viewport();
    const QPointF p = target->rect().center();
    QWheelEvent event(p, target->mapToGlobal(p), QPoint(), QPoint(0, delta), Qt::NoButton,
        modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(target, &event);
}

} // namespace

class TestZoom : public QObject
{
    Q_OBJECT

private slots:
    void zoom_steps_data()
    {
        QTest::addColumn<QList<int>>("calls"); // zoom_by arguments; 0 stands for reset_zoom
        QTest::addColumn<int>("steps");
        QTest::newRow("nominal: one step bigger") << QList<int> { 1 } << 1;
        QTest::newRow("nominal: three smaller") << QList<int> { -1, -2 } << -3;
        QTest::newRow("nominal: reset") << QList<int> { 4, 0 } << 0;
        QTest::newRow("robustness: no larger than 72 pt") << QList<int> { 500 } << 60;
        QTest::newRow("robustness: no smaller than 6 pt") << QList<int> { -500 } << -6;
        QTest::newRow("robustness: back from the smallest") << QList<int> { -500, 2 } << -4;
    }

    // The font follows the steps, and with it the line height and the number
    // of lines the scroll bar can turn; the normal size comes back exactly.
    void zoom_steps()
    {
        QFETCH(QList<int>, calls);
        QFETCH(int, steps);
        const auto pane = scrolled_pane();
        const int normal_height = pane->line_height();
        const int normal_range = pane->verticalScrollBar()->maximum();
        for (int call : calls) {
            if (call == 0)
                pane->reset_zoom();
            else
                pane->zoom_by(call);
        }
        QCOMPARE(pane->zoom_steps(), steps);
        QCOMPARE(pane->font().pointSize(), 12 + steps);
        if (steps == 0) {
            QCOMPARE(pane->line_height(), normal_height);
            QCOMPARE(pane->verticalScrollBar()->maximum(), normal_range);
            return;
        }
        // Taller lines leave fewer on screen, so more are left to scroll to.
        QCOMPARE(pane->line_height() > normal_height, steps > 0);
        QCOMPARE(pane->verticalScrollBar()->maximum() > normal_range, steps > 0);
        QCOMPARE(pane->cursor_rect(0).height(), pane->line_height());
    }

    void wheel_data()
    {
        QTest::addColumn<QList<int>>("deltas");
        QTest::addColumn<bool>("ctrl");
        QTest::addColumn<int>("steps");
        QTest::addColumn<bool>("scrolls");
        QTest::newRow("nominal: Ctrl+wheel up is bigger")
            << QList<int> { 120 } << true << 1 << false;
        QTest::newRow("nominal: Ctrl+wheel down is smaller")
            << QList<int> { -120, -120 } << true << -2 << false;
        QTest::newRow("nominal: a touchpad's small deltas add up to a step")
            << QList<int> { 40, 40, 40, 40 } << true << 1 << false;
        QTest::newRow("nominal: the wheel alone scrolls")
            << QList<int> { -120 } << false << 0 << true;
    }

    // Ctrl+wheel zooms and leaves the view where it is; without Ctrl the
    // wheel scrolls as before.
    void wheel()
    {
        QFETCH(QList<int>, deltas);
        QFETCH(bool, ctrl);
        QFETCH(int, steps);
        QFETCH(bool, scrolls);
        const auto pane = scrolled_pane();
        for (int delta : deltas)
            ::wheel(*pane, delta, ctrl ? Qt::ControlModifier : Qt::NoModifier);
        QCOMPARE(pane->zoom_steps(), steps);
        QCOMPARE(pane->verticalScrollBar()->value() != 50, scrolls);
    }
};

QTEST_MAIN(TestZoom)
#include "tst_zoom.moc"
