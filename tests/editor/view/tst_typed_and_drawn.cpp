// What a user types reaches the text, and what the pane draws is the text:
// every class of character typed through real key events, a line separator
// drawn and reachable on its line, no lines left on screen after they went,
// a selection over mixed directions painted on its own characters, and the
// character boxes of a long right-to-left line in reading order; marks
// (find matches) under the selection, and the zoom.

#include "view/editor_pane.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QGlyphRun>
#include <QImage>
#include <QKeyEvent>
#include <QRawFont>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextLayout>
#include <QWheelEvent>

#include <memory>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

// The space the pane leaves between the viewport's edges and the text.
constexpr int margin = 4;

const QColor base_colour(0x1e, 0x1e, 0x1e);

// What the window system last showed of the pane's viewport: the backing
// store, as painted by the updates the pane asked for, not a fresh paint.
QImage shown(EditorPane *pane)
{
    QTest::qWait(20);
    QApplication::processEvents();
    QWidget *window = pane->window();
    const QImage whole = window->screen()->grabWindow(window->winId()).toImage();
    const QPoint at = pane->viewport()->mapTo(window, QPoint(0, 0));
    return whole.copy(QRect(at, pane->viewport()->size()));
}

// The first row at or below `from` that holds a pixel other than the
// background, or -1.
int first_drawn_row(const QImage &image, int from)
{
    for (int y = std::max(0, from); y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) != base_colour)
                return y;
        }
    }
    return -1;
}

// How many pixels of [left, right) x [top, bottom) are not the background.
int drawn_pixels(const QImage &image, QRect box)
{
    int n = 0;
    box = box.intersected(image.rect());
    for (int y = box.top(); y <= box.bottom(); ++y) {
        for (int x = box.left(); x <= box.right(); ++x)
            n += image.pixelColor(x, y) != base_colour;
    }
    return n;
}

// Sends `text` as one key press and release, as a keyboard or an input
// method that sends key events delivers it, the shortcut override first.
void type_key(QWidget *widget, const QString &text, Qt::KeyboardModifiers modifiers = {})
{
    QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, text, modifiers);
}

// Each character's box in a line laid out whole in `font`, in visual x.
std::vector<std::pair<qreal, qreal>> reference_boxes(const QString &line, const QFont &font)
{
    QTextLayout layout(line, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    std::vector<std::pair<qreal, qreal>> boxes;
    for (int i = 0; i < line.size(); ++i) {
        qreal left = 1e9;
        qreal right = -1e9;
        for (const QGlyphRun &run : layout.glyphRuns(i, 1)) {
            const QList<QPointF> at = run.positions();
            const QList<QPointF> advances
                = run.rawFont().advancesForGlyphIndexes(run.glyphIndexes());
            for (qsizetype g = 0; g < at.size(); ++g) {
                left = std::min(left, at[g].x());
                right = std::max(right, at[g].x() + advances[g].x());
            }
        }
        boxes.emplace_back(left, right);
    }
    return boxes;
}

} // namespace

class TypedAndDrawnTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void typing_data();
    void typing();
    void line_separator_is_drawn_and_reachable();
    void no_lines_left_below_the_text_data();
    void no_lines_left_below_the_text();
    void selection_over_mixed_directions();
    void long_hebrew_line_reads_right_to_left();
    void middle_click_moves_the_cursor_as_a_click_does();
    void marks_under_the_selection();
    void zoom_follows_the_wheel();

private:
    std::unique_ptr<EditorPane> pane_;
};

void TypedAndDrawnTest::initTestCase()
{
    pane_ = std::make_unique<EditorPane>();
    QFont font(u"DejaVu Sans Mono"_s);
    font.setStyleHint(QFont::Monospace);
    font.setPixelSize(14);
    pane_->setFont(font);
    pane_->resize(600, 400);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QApplication::setActiveWindow(pane_.get());
}

void TypedAndDrawnTest::init()
{
    pane_->set_text(QString());
    pane_->setFocus();
}

void TypedAndDrawnTest::typing_data()
{
    QTest::addColumn<QStringList>("keys"); // the text of each key event
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("typed");
    const Qt::KeyboardModifiers none;
    QTest::newRow("an emoji between letters")
        << QStringList { u"a"_s, u"😀"_s, u"b"_s } << none << u"a😀b"_s;
    QTest::newRow("two emoji") << QStringList { u"👍"_s, u"🎉"_s } << none << u"👍🎉"_s;
    QTest::newRow("zero width joiner") << QStringList { u"\u200d"_s } << none << u"\u200d"_s;
    QTest::newRow("zero width non-joiner") << QStringList { u"\u200c"_s } << none << u"\u200c"_s;
    QTest::newRow("left-to-right mark") << QStringList { u"\u200e"_s } << none << u"\u200e"_s;
    QTest::newRow("private use") << QStringList { u"\ue000"_s } << none << u"\ue000"_s;
    QTest::newRow("an accented letter") << QStringList { u"é"_s } << none << u"é"_s;
    QTest::newRow("AltGr") << QStringList { u"€"_s }
                           << Qt::KeyboardModifiers(Qt::AltModifier | Qt::GroupSwitchModifier)
                           << u"€"_s;
    QTest::newRow("a control character is not typed")
        << QStringList { u"\u0001"_s } << none << QString();
    QTest::newRow("nor escape") << QStringList { u"\u001b"_s } << none << QString();
}

void TypedAndDrawnTest::typing()
{
    QFETCH(QStringList, keys);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(QString, typed);
    for (const QString &text : keys) {
        // The window's shortcuts do not take what is typed.
        QKeyEvent override(QEvent::ShortcutOverride, Qt::Key_unknown, modifiers, text);
        override.ignore();
        QApplication::sendEvent(pane_.get(), &override);
        QCOMPARE(override.isAccepted(), !typed.isEmpty());
        type_key(pane_.get(), text, modifiers);
    }
    QCOMPARE(pane_->whole_text(), typed + u'\n');
    QCOMPARE(pane_->cursor_position(), typed.size());
}

// A line separator that a page holds is drawn as a mark of its own, and the
// text after it stays on the line, drawn and reachable.
void TypedAndDrawnTest::line_separator_is_drawn_and_reachable()
{
    const QString line = u"abc\u2028defgh"_s;
    pane_->set_text(line);
    for (qsizetype i = 1; i <= line.size(); ++i)
        QVERIFY2(pane_->cursor_rect(i).left() > pane_->cursor_rect(i - 1).left(),
            qPrintable(u"the cursor at %1 stands no further right than at %2"_s.arg(i).arg(i - 1)));
    QTest::keyClick(pane_.get(), Qt::Key_End);
    QCOMPARE(pane_->cursor_position(), line.size());
    QTest::mouseClick(pane_->viewport(), Qt::LeftButton, {},
        QPoint(pane_->cursor_rect(7).left() + 2, pane_->cursor_rect(7).center().y()));
    QCOMPARE(pane_->cursor_position(), 7);

    pane_->clearFocus(); // no cursor in the picture
    const QImage image = shown(pane_.get());
    const QRect mark = pane_->cursor_rect(3).united(pane_->cursor_rect(4)).adjusted(1, 0, -1, 0);
    QVERIFY2(mark.width() > 2 && drawn_pixels(image, mark) > 4, "the separator is not drawn");
    const QRect after = pane_->cursor_rect(4).united(pane_->cursor_rect(line.size()));
    QVERIFY2(drawn_pixels(image, after) > 30, "the text after the separator is not drawn");
    pane_->setFocus();
}

void TypedAndDrawnTest::no_lines_left_below_the_text_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("lines_after");
    QStringList eight;
    for (int i = 1; i <= 8; ++i)
        eight << u"line %1 of eight"_s.arg(i);
    QTest::newRow("the last lines deleted with the keys") << eight.join(u'\n') << 6;
    QStringList page;
    for (int i = 0; i < 20; ++i)
        page << u"<p>line %1 of the template</p>"_s.arg(i);
    QTest::newRow("a one-line page opened over a longer one") << page.join(u'\n') << 1;
}

void TypedAndDrawnTest::no_lines_left_below_the_text()
{
    QFETCH(QString, before);
    QFETCH(int, lines_after);
    pane_->set_text(before);
    QApplication::processEvents();
    if (lines_after == 1) {
        pane_->replace_all(u"<p>one line</p>"_s);
    } else {
        // Each key shown before the next, as a user sees them.
        const std::pair<Qt::Key, Qt::KeyboardModifiers> keys[]
            = { { Qt::Key_End, Qt::ControlModifier }, { Qt::Key_Up, Qt::ShiftModifier },
                  { Qt::Key_Up, Qt::ShiftModifier }, { Qt::Key_End, Qt::ShiftModifier },
                  { Qt::Key_Backspace, Qt::NoModifier } };
        for (const auto &[key, modifiers] : keys) {
            QTest::keyClick(pane_.get(), key, modifiers);
            shown(pane_.get());
        }
    }
    QCOMPARE(pane_->store().line_count(), lines_after);
    const QImage image = shown(pane_.get());
    const int below = margin + lines_after * pane_->line_height();
    QVERIFY2(first_drawn_row(image, 0) >= 0, "nothing drawn at all");
    const int row = first_drawn_row(image, below);
    QVERIFY2(
        row < 0, qPrintable(u"drawn at y %1, below the last line (y %2)"_s.arg(row).arg(below)));
}

// Selecting "c אב" in "abc אבג def" highlights c, the space, א and ב, which
// stand apart on screen, and not ג, which stands between them.
void TypedAndDrawnTest::selection_over_mixed_directions()
{
    const QString line = u"abc אבג def"_s;
    pane_->set_text(line);
    pane_->set_selection(2, 6);
    const QImage image = pane_->viewport()->grab().toImage();
    const QColor highlight = pane_->palette().color(QPalette::Highlight);
    const auto boxes = reference_boxes(line, pane_->font());
    for (int i = 0; i < line.size(); ++i) {
        const int x = margin + int((boxes[i].first + boxes[i].second) / 2);
        const bool lit = image.pixelColor(x, margin + 1) == highlight;
        QVERIFY2(lit == (i >= 2 && i < 6),
            qPrintable(u"character %1 (%2) is %3highlighted"_s.arg(i)
                           .arg(line.at(i))
                           .arg(lit ? QString() : u"not "_s)));
    }
}

// The boxes of a long Hebrew line's characters, as assistive technology
// reads them, follow one another from right to left without a jump.
void TypedAndDrawnTest::long_hebrew_line_reads_right_to_left()
{
    const QString line = u"שלום עולם ומה שלומך היום "_s.repeated(20).left(449) + u"ם"_s;
    pane_->set_text(line);
    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pane_.get());
    QVERIFY(face && face->textInterface());
    QAccessibleTextInterface *text = face->textInterface();
    QRect before = text->characterRect(0);
    QVERIFY(before.width() > 1);
    for (int i = 1; i < line.size(); ++i) {
        const QRect box = text->characterRect(i);
        QVERIFY2(box.width() > 1 && box.left() < before.left()
                && std::abs(box.right() + 1 - before.left()) <= 1,
            qPrintable(u"character %1 at x %2 to %3, the one before it at %4 to %5"_s.arg(i)
                           .arg(box.left())
                           .arg(box.right())
                           .arg(before.left())
                           .arg(before.right())));
        before = box;
    }
}

// The middle button pastes the primary selection where it is pressed, and
// the cursor moves there as a click moves it: Down goes on from there.
void TypedAndDrawnTest::middle_click_moves_the_cursor_as_a_click_does()
{
    if (!QGuiApplication::clipboard()->supportsSelection())
        QSKIP("no primary selection on this platform");
    const QString text = u"abcdef\nabcd\nabcdef"_s;
    for (const QString &primary : { u"Z"_s, QString() }) {
        pane_->set_text(text);
        pane_->set_selection(5, 5);
        QTest::keyClick(pane_.get(), Qt::Key_Down); // remembers the x of column 5
        QGuiApplication::clipboard()->setText(primary, QClipboard::Selection);
        const QRect at = pane_->cursor_rect(1);
        QTest::mouseClick(
            pane_->viewport(), Qt::MiddleButton, {}, QPoint(at.left() + 2, at.center().y()));
        QCOMPARE(pane_->cursor_position(), 1 + primary.size());
        QTest::keyClick(pane_.get(), Qt::Key_Down);
        QCOMPARE(pane_->cursor_position(), 7 + primary.size() + 1 + primary.size());
    }
}

// Every "one" is marked; the selection is painted over the marks, and
// marks are asked for around the line being painted only.
void TypedAndDrawnTest::marks_under_the_selection()
{
    const QString text = u"one two one\nsecond line"_s;
    pane_->set_text(text);
    pane_->set_selection(2, 9);
    std::vector<std::pair<qsizetype, qsizetype>> asked;
    pane_->set_mark_source(
        [&](qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out) {
            asked.emplace_back(from, to);
            for (qsizetype at : { 0, 8 }) {
                if (at < to && at + 3 > from)
                    out.emplace_back(at, at + 3);
            }
        });
    pane_->clearFocus();
    const QColor mark(0x61, 0x32, 0x14);
    const QColor highlight = pane_->palette().color(QPalette::Highlight);
    const auto colour_of = [&](const QImage &image, int i) {
        const QRect box = pane_->cursor_rect(i).united(pane_->cursor_rect(i + 1));
        return image.pixelColor(box.center().x(), margin + 1);
    };
    QImage image = pane_->viewport()->grab().toImage();
    for (int i = 0; i < 11; ++i) {
        const QColor wanted = i >= 2 && i < 9 ? highlight : i < 3 || i >= 8 ? mark : base_colour;
        QVERIFY2(colour_of(image, i) == wanted,
            qPrintable(
                u"character %1 has the background %2"_s.arg(i).arg(colour_of(image, i).name())));
    }
    QVERIFY(!asked.empty());
    for (const auto &[from, to] : asked)
        QVERIFY(from >= 0 && to <= text.size() + 1 && from < to);

    pane_->set_mark_source({});
    pane_->marks_changed();
    image = pane_->viewport()->grab().toImage();
    QCOMPARE(colour_of(image, 0), base_colour);
    pane_->setFocus();
}

// Ctrl+wheel zooms by a point a notch, and the lines and scroll range follow.
void TypedAndDrawnTest::zoom_follows_the_wheel()
{
    QStringList lines;
    for (int i = 0; i < 200; ++i)
        lines << u"line %1"_s.arg(i);
    pane_->set_text(lines.join(u'\n'));
    const int height = pane_->line_height();
    const int range = pane_->verticalScrollBar()->maximum();
    const QFont normal = pane_->font();
    const auto wheel = [this](int delta) {
        QWheelEvent event(QPointF(50, 50), pane_->viewport()->mapToGlobal(QPointF(50, 50)),
            QPoint(), QPoint(0, delta), Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase,
            false);
        QApplication::sendEvent(pane_->viewport(), &event);
    };
    pane_->zoom_by(3);
    QCOMPARE(pane_->zoom_steps(), 3);
    QVERIFY(pane_->line_height() > height);
    QVERIFY(pane_->verticalScrollBar()->maximum() > range);
    wheel(120);
    QCOMPARE(pane_->zoom_steps(), 4);
    wheel(-120);
    wheel(-120);
    QCOMPARE(pane_->zoom_steps(), 2);
    QCOMPARE(pane_->verticalScrollBar()->value(), 0); // the wheel zoomed, it did not scroll
    pane_->reset_zoom();
    QCOMPARE(pane_->zoom_steps(), 0);
    QCOMPARE(pane_->line_height(), height);
    QCOMPARE(pane_->font(), normal);
    QCOMPARE(pane_->verticalScrollBar()->maximum(), range);
}

QTEST_MAIN(TypedAndDrawnTest)
#include "tst_typed_and_drawn.moc"
