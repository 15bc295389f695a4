// A page minified onto one line: the pane types, scrolls, selects and paints
// in the middle of a line of a million characters, and paints only the
// stretch of it that is on screen, in the colours of the whole text.

#include "app/highlight_colours.h"
#include "colour_maps.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <memory>

using namespace pagewright;
using namespace pagewright::testing;
using namespace Qt::StringLiterals;

namespace {

// About a megabyte on one line: tags, attributes, strings and a comment
// now and then, and some text that is not Ascii.
QString one_line_page()
{
    const QString unit = u"<div class=\"card\" id=\"c\">Prix: 12 € <b>日本</b></div>"
                         u"<!-- note --><p title=\"x\">text</p> "_s;
    return unit.repeated(1'000'000 / unit.size());
}

} // namespace

class LongLineTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void paints_only_the_shown_stretch_in_true_colours();
    void typing_in_the_middle_and_at_the_end();
    void scrolling_sideways_moves_what_is_painted();
    void selection_across_the_width();

private:
    // The units the last paint drew, and whether each drew the colour that a
    // colouring of the whole text from scratch gives.
    void check_painted(const char *when);

    std::unique_ptr<EditorPane> pane_;
    std::unique_ptr<Highlighter> highlighter_;
    QString page_;
};

void LongLineTest::initTestCase()
{
    page_ = one_line_page();
    pane_ = std::make_unique<EditorPane>();
    highlighter_ = std::make_unique<Highlighter>(pane_->document());
    connect(
        highlighter_.get(), &Highlighter::recoloured, pane_.get(), &EditorPane::colours_changed);
    pane_->set_text_colours(highlight_colours(highlighter_.get()));
    pane_->resize(600, 400);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QApplication::setActiveWindow(pane_.get());
}

void LongLineTest::init()
{
    pane_->set_text(page_);
    pane_->setFocus();
}

void LongLineTest::check_painted(const char *when)
{
    pane_->viewport()->repaint();
    const QString text = pane_->store().text();
    const QString expected = expected_map(text + u'\n');
    qsizetype units = 0;
    for (const EditorPane::PaintedRun &run : pane_->painted()) {
        units += run.to - run.from;
        for (qsizetype i = run.from; i < run.to; ++i) {
            if (run.cls == -2)
                continue; // selected text has the selection's colour
            QVERIFY2(letter_of(run.cls) == expected[i],
                qPrintable(u"%1: unit %2 painted '%3', wanted '%4'"_s.arg(QString::fromLatin1(when))
                               .arg(i)
                               .arg(QChar(letter_of(run.cls)))
                               .arg(expected[i])));
        }
    }
    QVERIFY2(units > 0, when);
    // The view is 600 pixels wide, about 70 characters: the pieces around it
    // are painted, never the line.
    QVERIFY2(units < 3000,
        qPrintable(u"%1: %2 units painted"_s.arg(QString::fromLatin1(when)).arg(units)));
}

void LongLineTest::paints_only_the_shown_stretch_in_true_colours()
{
    check_painted("at the start");
    const qsizetype middle = page_.indexOf(u"<p title"_s, page_.size() / 2) + 3;
    pane_->set_selection(middle, middle);
    check_painted("in the middle");
    const QRect cursor = pane_->cursor_rect();
    QVERIFY(pane_->viewport()->rect().contains(cursor));
    bool cursor_painted = false;
    for (const EditorPane::PaintedRun &run : pane_->painted())
        cursor_painted |= run.from <= middle && middle < run.to;
    QVERIFY(cursor_painted);
}

void LongLineTest::typing_in_the_middle_and_at_the_end()
{
    const qsizetype middle = page_.indexOf(u"<p title"_s, page_.size() / 2) + 2;
    pane_->set_selection(middle, middle);
    // A double quote at the first tag in the middle turns the rest of the
    // page's strings inside out.
    QTest::keyClicks(pane_.get(), u"x=\"q"_s);
    QString now = page_;
    now.insert(middle, u"x=\"q"_s);
    QCOMPARE(pane_->store().text(), now);
    QCOMPARE(pane_->cursor_position(), middle + 4);
    QVERIFY(pane_->viewport()->rect().contains(pane_->cursor_rect()));
    check_painted("after typing in the middle");

    QTest::keyClick(pane_.get(), Qt::Key_End);
    QTest::keyClicks(pane_.get(), u"<b>"_s);
    QCOMPARE(pane_->store().text(), now + u"<b>"_s);
    QVERIFY(pane_->viewport()->rect().contains(pane_->cursor_rect()));
    QVERIFY(pane_->horizontalScrollBar()->value() > 0);
    check_painted("after typing at the end");

    // Undo takes the typing back, the colours with it.
    QTest::keyClick(pane_.get(), Qt::Key_Z, Qt::ControlModifier);
    QTest::keyClick(pane_.get(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(pane_->store().text(), page_);
    check_painted("after undo");
}

void LongLineTest::scrolling_sideways_moves_what_is_painted()
{
    check_painted("before scrolling");
    const qsizetype first_before = pane_->painted().front().from;
    QWidget *view = pane_->viewport();
    for (int notch = 0; notch < 40; ++notch) {
        const QPointF p = view->rect().center();
        QWheelEvent wheel(p, view->mapToGlobal(p), QPoint(), QPoint(-120, 0), Qt::NoButton,
            Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(view, &wheel);
    }
    QVERIFY(pane_->horizontalScrollBar()->value() > 0);
    check_painted("after scrolling");
    // What is painted now lies to the right of what was first painted, and
    // the text at the view's left edge is the text the scroll brought there.
    QVERIFY(pane_->painted().back().to > first_before + 200);
    const qsizetype at_left = pane_->offset_at(QPoint(5, 10));
    QVERIFY(at_left > 100);
    QVERIFY(std::abs(pane_->cursor_rect(at_left).left() - 5) < 20);
}

void LongLineTest::selection_across_the_width()
{
    const qsizetype middle = page_.size() / 2;
    pane_->set_selection(middle, middle);
    QTest::keyClick(pane_.get(), Qt::Key_Home, Qt::ShiftModifier);
    QCOMPARE(pane_->anchor(), middle);
    QCOMPARE(pane_->cursor_position(), 0);
    QTest::keyClick(pane_.get(), Qt::Key_End, Qt::ShiftModifier);
    QCOMPARE(pane_->cursor_position(), page_.size());
    QCOMPARE(pane_->selected_text(), page_.mid(middle));
    check_painted("with the line's end selected");
    for (const EditorPane::PaintedRun &run : pane_->painted())
        QCOMPARE(run.cls, -2);

    QTest::keyClick(pane_.get(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(pane_.get(), Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), page_);
}

QTEST_MAIN(LongLineTest)
#include "tst_long_line.moc"
