// What a user's keys and clicks do to the editor pane: the text, the cursor,
// the selection and the view after each sequence of real input events. The
// table was written against the QPlainTextEdit the pane used to be, and the
// pane of our own passes it unchanged; the widget is reached only through the
// adapter below, so that any pane can be put through the same rows.
//
// Rows that rest on habits of QPlainTextEdit rather than on anything a user
// would call obvious; the pane copies these on purpose:
// - "word: ..." and "mouse: double click on punctuation": a word is a run of
//   letters or a run of punctuation, with the spaces after it. Ctrl+Right in
//   <p class="x"> stops before "class", "=\"", "x", "\">"; Ctrl+Left stops at
//   the same starts; Ctrl+Backspace/Delete and double clicks take these runs.
// - "line: Home on an indented line" goes to column 0, not past the indent.
// - "line: Up on the first line" and "Down on the last line" stay put.
// - "line: Down after tabs ...": the column is kept in pixels, so two tabs
//   (160 pixels) lead to column 19 of the next line.
// - "page: ...": the view moves by the 23 lines it shows whole and the cursor
//   keeps its column; Page Up on the first page and Page Down on a short text
//   go to the first/last line at the same column. How far the cursor goes is
//   where the two panes differ: QPlainTextEdit's first Page Down moves it 24
//   lines and later ones 23, the pane of our own 23 each time, so that the
//   cursor keeps its row on screen. Those rows accept either.
// - "wheel: Shift+wheel" turns 22 lines, one fewer than Page Down.
// - "long line: ...": passing the left or right edge scrolls so that the
//   cursor comes to the middle of the view, not just inside it.
// - "select: Left/Right collapse ...": to the start or the end of the selection.
// - "edit: Backspace after a combining mark" takes only the mark; Delete and
//   the arrows take the letter and its mark together.
// - "edit: Tab over a selection" replaces it; Shift+Tab does nothing.
// - "mouse: triple click" selects the line with its line feed.
// - "clipboard: copy turns a no-break space into a space"; paste turns CR LF
//   and CR into LF.
// - "undo: ...": typed words undo together, Return ends the step, and undoing
//   typing over a selection does not bring the selection back. Ctrl+Shift+Z and
//   Ctrl+Y both redo here; which keys redo is the platform's key scheme.
// - input_method "preedit over a selection removes it at once".
// Where the pane helps with HTML on purpose, it parts from QPlainTextEdit:
// - "edit: Return keeps the indentation ..." (QPlainTextEdit starts the new
//   line at column 0).

#include "view/editor_pane.h"

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QFont>
#include <QFontInfo>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

using namespace pagewright;
using namespace Qt::StringLiterals;

namespace {

struct Selection
{
    int anchor = 0;
    int position = 0;
};

struct View
{
    int h = 0; // horizontal scroll, in pixels
    int top_line = 0; // the first line shown
};

// The only place that knows which widget is under test.
struct PaneAdapter
{
    std::function<std::unique_ptr<QWidget>()> make_pane;
    // The text as typed, without the final line feed the pane keeps.
    std::function<QString(QWidget *)> text;
    std::function<Selection(QWidget *)> selection;
    std::function<View(QWidget *)> scroll;
    // A fresh start: the text, the cursor at 0, the view at the top and no
    // undo history.
    std::function<void(QWidget *, const QString &)> set_text;
    // Places the cursor and brings it into view, as if the user had put it there.
    std::function<void(QWidget *, Selection)> set_cursor;
    // Where mouse and wheel events go.
    std::function<QWidget *(QWidget *)> mouse_target;
    // The cursor's rectangle before character `offset`, in mouse_target's
    // coordinates.
    std::function<QRect(QWidget *, int offset)> cursor_box;
};

EditorPane *pane_of(QWidget *pane) { return static_cast<EditorPane *>(pane); }

PaneAdapter editor_pane_adapter()
{
    PaneAdapter a;
    a.make_pane = [] {
        auto pane = std::make_unique<EditorPane>();
        // A font of fixed pixel size makes rows, pages and columns the same on
        // every machine with the font.
        QFont font(u"DejaVu Sans Mono"_s);
        font.setStyleHint(QFont::Monospace);
        font.setPixelSize(14);
        pane->setFont(font);
        return std::unique_ptr<QWidget>(std::move(pane));
    };
    a.text = [](QWidget *pane) { return static_cast<EditorPane *>(pane)->whole_text().chopped(1); };
    a.selection = [](QWidget *pane) {
        return Selection { int(pane_of(pane)->anchor()), int(pane_of(pane)->cursor_position()) };
    };
    a.scroll = [](QWidget *pane) {
        return View { pane_of(pane)->horizontalScrollBar()->value(),
            pane_of(pane)->verticalScrollBar()->value() };
    };
    a.set_text = [](QWidget *pane, const QString &text) {
        pane_of(pane)->set_text(text);
        pane_of(pane)->verticalScrollBar()->setValue(0);
        pane_of(pane)->horizontalScrollBar()->setValue(0);
    };
    a.set_cursor
        = [](QWidget *pane, Selection s) { pane_of(pane)->set_selection(s.anchor, s.position); };
    a.mouse_target = [](QWidget *pane) { return pane_of(pane)->viewport(); };
    a.cursor_box = [](QWidget *pane, int offset) { return pane_of(pane)->cursor_rect(offset); };
    return a;
}

const PaneAdapter &adapter()
{
    static const PaneAdapter a = editor_pane_adapter();
    return a;
}

// A point just inside the character at `offset`, so that a click there puts
// the cursor before it.
QPoint point_of(QWidget *pane, int offset)
{
    const QRect box = adapter().cursor_box(pane, offset);
    return QPoint(box.left() + 2, box.center().y());
}

struct Step
{
    enum Kind {
        Key,
        Type,
        Click,
        ClickRightOf, // on the line of `at`, far right of its end
        ShiftClick,
        DoubleClick,
        TripleClick,
        Drag,
        Wheel,
        MiddleClick,
        SetClipboard,
    };
    Kind kind = Key;
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
    int at = 0;
    int to = 0;
    QPoint delta;
};
using Steps = QList<Step>;

Step key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Step s;
    s.key = k;
    s.modifiers = m;
    return s;
}
Step ctrl(Qt::Key k) { return key(k, Qt::ControlModifier); }
Step shift(Qt::Key k) { return key(k, Qt::ShiftModifier); }
Step ctrl_shift(Qt::Key k) { return key(k, Qt::ControlModifier | Qt::ShiftModifier); }
Step typed(const QString &text)
{
    Step s;
    s.kind = Step::Type;
    s.text = text;
    return s;
}
Step mouse(Step::Kind kind, int at, int to = 0)
{
    Step s;
    s.kind = kind;
    s.at = at;
    s.to = to;
    return s;
}
Step wheel(int dx, int dy, Qt::KeyboardModifiers m = Qt::NoModifier)
{
    Step s;
    s.kind = Step::Wheel;
    s.delta = QPoint(dx, dy);
    s.modifiers = m;
    return s;
}
Step clipboard_holds(const QString &text)
{
    Step s;
    s.kind = Step::SetClipboard;
    s.text = text;
    return s;
}

struct Start
{
    QString text;
    Selection selection;
};

enum class HScroll { Any, AtLeft, Scrolled };

struct Outcome
{
    QString text;
    Selection selection;
    QList<int> trail; // the cursor after each step, when given
    std::optional<int> top_line;
    HScroll h = HScroll::Any;
    bool cursor_shown = false; // the cursor lies inside the viewport
    bool cursor_in_middle = false; // in the middle third of the viewport's width
    QString clipboard; // null: not looked at

    Outcome &after_each(QList<int> positions)
    {
        trail = std::move(positions);
        return *this;
    }
    Outcome &view(std::optional<int> top, HScroll horizontal = HScroll::Any)
    {
        top_line = top;
        h = horizontal;
        return *this;
    }
    Outcome &showing_cursor()
    {
        cursor_shown = true;
        return *this;
    }
    Outcome &in_middle()
    {
        cursor_in_middle = true;
        return *this;
    }
    // Another cursor position that counts as the same outcome.
    Outcome &or_at(int position)
    {
        other_position = position;
        return *this;
    }
    std::optional<int> other_position;
    Outcome &with_clipboard(const QString &text)
    {
        clipboard = text;
        return *this;
    }
};

Start at(const QString &text, int position) { return { text, { position, position } }; }
Start selected(const QString &text, int anchor, int position)
{
    return { text, { anchor, position } };
}
Outcome gives(const QString &text, int anchor, int position)
{
    Outcome o;
    o.text = text;
    o.selection = { anchor, position };
    return o;
}
Outcome gives(const QString &text, int position) { return gives(text, position, position); }

// 300 lines "line 000" to "line 299": line n starts at 9 * n.
QString numbered_lines()
{
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << u"line %1"_s.arg(i, 3, 10, QLatin1Char('0'));
    return lines.join(u'\n');
}

// One line of 5,000 characters, a word of four letters and a space repeated.
QString long_line() { return u"abcd "_s.repeated(1000); }

void run_step(QWidget *pane, const Step &step)
{
    QWidget *target = adapter().mouse_target(pane);
    switch (step.kind) {
    case Step::Key:
        QTest::keyClick(pane, Qt::Key(step.key), step.modifiers);
        break;
    case Step::Type:
        QTest::keyClicks(pane, step.text);
        break;
    case Step::Click:
        QTest::mouseClick(target, Qt::LeftButton, {}, point_of(pane, step.at));
        break;
    case Step::ClickRightOf:
        QTest::mouseClick(
            target, Qt::LeftButton, {}, QPoint(target->width() - 20, point_of(pane, step.at).y()));
        break;
    case Step::ShiftClick:
        QTest::mouseClick(target, Qt::LeftButton, Qt::ShiftModifier, point_of(pane, step.at));
        break;
    case Step::DoubleClick:
    case Step::TripleClick: {
        // As the window system sends them: press, release, double click, release.
        const QPoint p = point_of(pane, step.at);
        QTest::mouseClick(target, Qt::LeftButton, {}, p);
        QTest::mouseDClick(target, Qt::LeftButton, {}, p);
        QTest::mouseRelease(target, Qt::LeftButton, {}, p);
        if (step.kind == Step::TripleClick)
            QTest::mouseClick(target, Qt::LeftButton, {}, p);
        break;
    }
    case Step::Drag: {
        const QPoint from = point_of(pane, step.at);
        const QPoint to = point_of(pane, step.to);
        QTest::mousePress(target, Qt::LeftButton, {}, from);
        QTest::mouseMove(target, (from + to) / 2);
        QTest::mouseMove(target, to);
        QTest::mouseRelease(target, Qt::LeftButton, {}, to);
        break;
    }
    case Step::Wheel: {
        const QPointF p = target->rect().center();
        QWheelEvent event(p, target->mapToGlobal(p), QPoint(), step.delta, Qt::NoButton,
            step.modifiers, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &event);
        break;
    }
    case Step::MiddleClick:
        QTest::mouseClick(target, Qt::MiddleButton, {}, point_of(pane, step.at));
        break;
    case Step::SetClipboard:
        QGuiApplication::clipboard()->setText(step.text);
        break;
    }
}

QString describe(QWidget *pane)
{
    const Selection s = adapter().selection(pane);
    const View v = adapter().scroll(pane);
    QString text = adapter().text(pane);
    if (text.size() > 60)
        text = text.left(60) + u"..."_s;
    return u"text \"%1\", anchor %2, position %3, top line %4, h %5"_s.arg(text)
        .arg(s.anchor)
        .arg(s.position)
        .arg(v.top_line)
        .arg(v.h);
}

} // namespace

Q_DECLARE_METATYPE(Start)
Q_DECLARE_METATYPE(Steps)
Q_DECLARE_METATYPE(Outcome)

class UserActionsTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void actions_data();
    void actions();
    void input_method_data();
    void input_method();
    void accessibility_data();
    void accessibility();
    void drag_past_the_bottom_scrolls();

private:
    std::unique_ptr<QWidget> pane_;
};

void UserActionsTest::initTestCase()
{
    pane_ = adapter().make_pane();
    // Rows, pages and columns below are measured in this font.
    QCOMPARE(QFontInfo(pane_->font()).family(), u"DejaVu Sans Mono"_s);
    pane_->resize(600, 400);
    pane_->show();
    QVERIFY(QTest::qWaitForWindowExposed(pane_.get()));
    QApplication::setActiveWindow(pane_.get());
    pane_->setFocus();
}

void UserActionsTest::init()
{
    QGuiApplication::clipboard()->clear();
    pane_->setFocus();
}

void UserActionsTest::actions_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<Outcome>("outcome");
    auto row = [](const char *name, const Start &start, const Steps &steps,
                   const Outcome &outcome) { QTest::newRow(name) << start << steps << outcome; };
    const Qt::KeyboardModifiers Ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers Shift = Qt::ShiftModifier;
    const QString two = u"abcdef\nghij"_s;
    const QString html = u"<p class=\"x\">hi there</p>"_s;
    const QString pages = numbered_lines();
    const QString wide = long_line();

    row("arrows: Left and Right", at(two, 3),
        { key(Qt::Key_Right), key(Qt::Key_Left), key(Qt::Key_Left) },
        gives(two, 2).after_each({ 4, 3, 2 }));
    row("arrows: Right over the line end", at(two, 6), { key(Qt::Key_Right) }, gives(two, 7));
    row("arrows: Left at the start stays", at(two, 0), { key(Qt::Key_Left) }, gives(two, 0));
    row("arrows: Right at the end stays", at(two, 11), { key(Qt::Key_Right) }, gives(two, 11));
    row("arrows: Up and Down", at(two, 2), { key(Qt::Key_Down), key(Qt::Key_Up) },
        gives(two, 2).after_each({ 9, 2 }));
    row("line: Down onto a shorter line ends there", at(two, 5), { key(Qt::Key_Down) },
        gives(two, 11));
    row("line: Down keeps the x position", at(u"abcdef\nab\nabcdef"_s, 5),
        { key(Qt::Key_Down), key(Qt::Key_Down) },
        gives(u"abcdef\nab\nabcdef"_s, 15).after_each({ 9, 15 }));
    // Two tabs are 160 pixels wide: about 19 characters, not 2.
    row("line: Down after tabs keeps the x position", at(u"\t\tx\n"_s + u"a"_s.repeated(30), 2),
        { key(Qt::Key_Down), key(Qt::Key_Up) },
        gives(u"\t\tx\n"_s + u"a"_s.repeated(30), 2).after_each({ 23, 2 }));
    row("line: Up on the first line", at(two, 3), { key(Qt::Key_Up) }, gives(two, 3));
    row("line: Down on the last line", at(two, 9), { key(Qt::Key_Down) }, gives(two, 9));
    row("line: Home and End", at(two, 9), { key(Qt::Key_End), key(Qt::Key_Home) },
        gives(two, 7).after_each({ 11, 7 }));
    row("line: Home on an indented line", at(u"x\n    <p>"_s, 8), { key(Qt::Key_Home) },
        gives(u"x\n    <p>"_s, 2));
    row("line: Ctrl+Home and Ctrl+End", at(two, 3), { ctrl(Qt::Key_End), ctrl(Qt::Key_Home) },
        gives(two, 0).after_each({ 11, 0 }));

    row("word: Ctrl+Right through a tag", at(html, 0),
        { ctrl(Qt::Key_Right), ctrl(Qt::Key_Right), ctrl(Qt::Key_Right), ctrl(Qt::Key_Right),
            ctrl(Qt::Key_Right), ctrl(Qt::Key_Right), ctrl(Qt::Key_Right), ctrl(Qt::Key_Right) },
        gives(html, 21).after_each({ 1, 3, 8, 10, 11, 13, 16, 21 }));
    row("word: Ctrl+Left through a tag", at(html, html.size()),
        { ctrl(Qt::Key_Left), ctrl(Qt::Key_Left), ctrl(Qt::Key_Left), ctrl(Qt::Key_Left),
            ctrl(Qt::Key_Left), ctrl(Qt::Key_Left), ctrl(Qt::Key_Left), ctrl(Qt::Key_Left) },
        gives(html, 8).after_each({ 24, 23, 21, 16, 13, 11, 10, 8 }));
    row("word: Ctrl+Right across a line end", at(u"ab\ncd"_s, 1),
        { ctrl(Qt::Key_Right), ctrl(Qt::Key_Right) }, gives(u"ab\ncd"_s, 3).after_each({ 2, 3 }));
    row("word: Ctrl+Shift+Right selects by word", at(html, 13),
        { ctrl_shift(Qt::Key_Right), ctrl_shift(Qt::Key_Right) }, gives(html, 13, 21));
    row("word: Ctrl+Backspace", at(u"one two three"_s, 11), { ctrl(Qt::Key_Backspace) },
        gives(u"one two ee"_s, 8));
    row("word: Ctrl+Backspace after a space", at(u"one two three"_s, 8),
        { ctrl(Qt::Key_Backspace) }, gives(u"one three"_s, 4));
    row("word: Ctrl+Delete", at(u"one two three"_s, 5), { ctrl(Qt::Key_Delete) },
        gives(u"one tthree"_s, 5));
    row("word: Ctrl+Delete at the start of a word", at(u"one two three"_s, 4),
        { ctrl(Qt::Key_Delete) }, gives(u"one three"_s, 4));
    row("word: Ctrl+Backspace in a tag", at(html, 12), { ctrl(Qt::Key_Backspace) },
        gives(u"<p class=\"x>hi there</p>"_s, 11));

    row("select: Shift+Right and Shift+Left", at(two, 2),
        { shift(Qt::Key_Right), shift(Qt::Key_Right), shift(Qt::Key_Left) }, gives(two, 2, 3));
    row("select: Shift+Down", at(two, 2), { shift(Qt::Key_Down) }, gives(two, 2, 9));
    row("select: Shift+End and Shift+Home", at(two, 3), { shift(Qt::Key_End) }, gives(two, 3, 6));
    row("select: Shift+Home", at(two, 10), { shift(Qt::Key_Home) }, gives(two, 10, 7));
    row("select: Ctrl+Shift+End", at(two, 3), { ctrl_shift(Qt::Key_End) }, gives(two, 3, 11));
    row("select: Ctrl+Shift+Home", at(two, 9), { ctrl_shift(Qt::Key_Home) }, gives(two, 9, 0));
    row("select: Ctrl+A", at(two, 3), { ctrl(Qt::Key_A) }, gives(two, 0, 11));
    row("select: Left collapses a selection to its start", selected(two, 1, 4),
        { key(Qt::Key_Left) }, gives(two, 1));
    row("select: Right collapses a selection to its end", selected(two, 4, 1),
        { key(Qt::Key_Right) }, gives(two, 4));
    row("select: Shift+Page Down", at(pages, 0), { shift(Qt::Key_PageDown) },
        gives(pages, 0, 216).or_at(207).view(23));

    row("edit: Backspace and Delete", at(two, 3), { key(Qt::Key_Backspace), key(Qt::Key_Delete) },
        gives(u"abef\nghij"_s, 2));
    row("edit: Backspace joins lines", at(two, 7), { key(Qt::Key_Backspace) },
        gives(u"abcdefghij"_s, 6));
    row("edit: Delete joins lines", at(two, 6), { key(Qt::Key_Delete) }, gives(u"abcdefghij"_s, 6));
    row("edit: Backspace at the start", at(two, 0), { key(Qt::Key_Backspace) }, gives(two, 0));
    row("edit: Delete at the end", at(two, 11), { key(Qt::Key_Delete) }, gives(two, 11));
    row("edit: Backspace removes a selection", selected(two, 1, 4), { key(Qt::Key_Backspace) },
        gives(u"aef\nghij"_s, 1));
    row("edit: typing", at(two, 3), { typed(u"<b>"_s) }, gives(u"abc<b>def\nghij"_s, 6));
    row("edit: typing over a selection", selected(two, 5, 1), { typed(u"XY"_s) },
        gives(u"aXYf\nghij"_s, 3));
    row("edit: Tab types a tab", at(two, 3), { key(Qt::Key_Tab) }, gives(u"abc\tdef\nghij"_s, 4));
    row("edit: Tab over a selection", selected(two, 1, 3), { key(Qt::Key_Tab) },
        gives(u"a\tdef\nghij"_s, 2));
    row("edit: Shift+Tab", at(two, 3), { key(Qt::Key_Backtab, Shift) }, gives(two, 3));
    row("edit: Return", at(two, 3), { key(Qt::Key_Return) }, gives(u"abc\ndef\nghij"_s, 4));
    row("edit: Enter", at(two, 3), { key(Qt::Key_Enter) }, gives(u"abc\ndef\nghij"_s, 4));
    row("edit: Return keeps the indentation, a level more after a start tag",
        at(u"    <p>"_s, 7), { key(Qt::Key_Return) }, gives(u"    <p>\n        "_s, 16));
    row("edit: Shift+Return", at(two, 3), { key(Qt::Key_Return, Shift) },
        gives(u"abc\ndef\nghij"_s, 4));
    row("edit: Insert does not switch to overwriting", at(two, 3),
        { key(Qt::Key_Insert), typed(u"X"_s) }, gives(u"abcXdef\nghij"_s, 4));
    row("edit: Right over a surrogate pair", at(u"a😀b"_s, 1), { key(Qt::Key_Right) },
        gives(u"a😀b"_s, 3));
    row("edit: Backspace after a surrogate pair", at(u"a😀b"_s, 3), { key(Qt::Key_Backspace) },
        gives(u"ab"_s, 1));
    row("edit: Right over a combining mark", at(u"e\u0301x"_s, 0), { key(Qt::Key_Right) },
        gives(u"e\u0301x"_s, 2));
    row("edit: Backspace after a combining mark", at(u"e\u0301x"_s, 2), { key(Qt::Key_Backspace) },
        gives(u"ex"_s, 1));
    row("edit: Delete before a combining mark", at(u"e\u0301x"_s, 0), { key(Qt::Key_Delete) },
        gives(u"x"_s, 0));

    row("clipboard: Ctrl+C copies the selection", selected(two, 4, 9), { ctrl(Qt::Key_C) },
        gives(two, 4, 9).with_clipboard(u"ef\ngh"_s));
    row("clipboard: Ctrl+C without a selection", at(two, 4),
        { clipboard_holds(u"old"_s), ctrl(Qt::Key_C) }, gives(two, 4).with_clipboard(u"old"_s));
    row("clipboard: Ctrl+X cuts", selected(two, 1, 3), { ctrl(Qt::Key_X) },
        gives(u"adef\nghij"_s, 1).with_clipboard(u"bc"_s));
    row("clipboard: Ctrl+V pastes", at(two, 3),
        { clipboard_holds(u"<i>\n</i>"_s), ctrl(Qt::Key_V) },
        gives(u"abc<i>\n</i>def\nghij"_s, 11));
    row("clipboard: Ctrl+V over a selection", selected(two, 0, 6),
        { clipboard_holds(u"Z"_s), ctrl(Qt::Key_V) }, gives(u"Z\nghij"_s, 1));
    row("clipboard: paste turns CR LF into LF", at(two, 0),
        { clipboard_holds(u"a\r\nb\rc"_s), ctrl(Qt::Key_V) }, gives(u"a\nb\ncabcdef\nghij"_s, 5));
    row("clipboard: copy turns a no-break space into a space", selected(u"a\u00a0b"_s, 0, 3),
        { ctrl(Qt::Key_C) }, gives(u"a\u00a0b"_s, 0, 3).with_clipboard(u"a b"_s));
    row("clipboard: Shift+Insert pastes", at(two, 0),
        { clipboard_holds(u"Q"_s), key(Qt::Key_Insert, Shift) }, gives(u"Qabcdef\nghij"_s, 1));
    row("clipboard: Ctrl+Insert copies", selected(two, 0, 2), { key(Qt::Key_Insert, Ctrl) },
        gives(two, 0, 2).with_clipboard(u"ab"_s));
    row("clipboard: Shift+Delete cuts", selected(two, 0, 2), { key(Qt::Key_Delete, Shift) },
        gives(u"cdef\nghij"_s, 0).with_clipboard(u"ab"_s));

    row("undo: Ctrl+Z undoes typed words at once", at(two, 3),
        { typed(u"xyz uvw"_s), ctrl(Qt::Key_Z) }, gives(two, 3));
    row("undo: Ctrl+Z after Return", at(two, 3),
        { typed(u"xy"_s), key(Qt::Key_Return), typed(u"uv"_s), ctrl(Qt::Key_Z) },
        gives(u"abcxy\ndef\nghij"_s, 6));
    row("undo: Ctrl+Z undoes a Backspace", at(two, 3), { key(Qt::Key_Backspace), ctrl(Qt::Key_Z) },
        gives(two, 3));
    row("undo: Ctrl+Z with nothing to undo", at(two, 3), { ctrl(Qt::Key_Z) }, gives(two, 3));
    row("undo: Ctrl+Shift+Z redoes", at(two, 3),
        { typed(u"x"_s), ctrl(Qt::Key_Z), ctrl_shift(Qt::Key_Z) }, gives(u"abcxdef\nghij"_s, 4));
    row("undo: Ctrl+Y redoes", at(two, 3), { typed(u"x"_s), ctrl(Qt::Key_Z), ctrl(Qt::Key_Y) },
        gives(u"abcxdef\nghij"_s, 4));
    row("undo: Ctrl+Z restores a selection typed over", selected(two, 1, 4),
        { typed(u"x"_s), ctrl(Qt::Key_Z) }, gives(two, 4));
    row("undo: typing after undo drops the redo", at(two, 3),
        { typed(u"x"_s), ctrl(Qt::Key_Z), typed(u"y"_s), ctrl_shift(Qt::Key_Z) },
        gives(u"abcydef\nghij"_s, 4));

    row("page: Page Down", at(pages, 0), { key(Qt::Key_PageDown) },
        gives(pages, 216).or_at(207).view(23).showing_cursor());
    row("page: Page Down twice", at(pages, 3), { key(Qt::Key_PageDown), key(Qt::Key_PageDown) },
        gives(pages, 426).or_at(417).view(46).showing_cursor());
    row("page: Page Up from the end", at(pages, 0), { ctrl(Qt::Key_End), key(Qt::Key_PageUp) },
        gives(pages, 2492).view(254).showing_cursor());
    row("page: Page Up at the top", at(pages, 12), { key(Qt::Key_PageUp) },
        gives(pages, 3).view(0));
    row("page: Page Down at the bottom", at(pages, 0), { ctrl(Qt::Key_End), key(Qt::Key_PageDown) },
        gives(pages, 2699).view(277));
    row("page: Page Down on a short text", at(two, 2), { key(Qt::Key_PageDown) }, gives(two, 9));
    row("page: Ctrl+End shows the last line", at(pages, 0), { ctrl(Qt::Key_End) },
        gives(pages, pages.size()).view(277).showing_cursor());
    row("page: Ctrl+Home from the end", at(pages, 0), { ctrl(Qt::Key_End), ctrl(Qt::Key_Home) },
        gives(pages, 0).view(0));

    row("wheel: down one notch", at(pages, 0), { wheel(0, -120) }, gives(pages, 0).view(3));
    row("wheel: down and up", at(pages, 0), { wheel(0, -120), wheel(0, -120), wheel(0, 120) },
        gives(pages, 0).view(3));
    row("wheel: up at the top", at(pages, 0), { wheel(0, 120) }, gives(pages, 0).view(0));
    row("wheel: Shift+wheel", at(pages, 0), { wheel(0, -120, Shift) }, gives(pages, 0).view(22));
    row("wheel: sideways on a long line", at(wide, 0), { wheel(-120, 0) },
        gives(wide, 0).view(0, HScroll::Scrolled));
    row("wheel: sideways back to the left", at(wide, 0), { wheel(-120, 0), wheel(120, 0) },
        gives(wide, 0).view(0, HScroll::AtLeft));

    row("long line: End scrolls to the cursor", at(wide, 0), { key(Qt::Key_End) },
        gives(wide, 5000).view(0, HScroll::Scrolled).showing_cursor());
    row("long line: typing at the end", at(wide, 0), { key(Qt::Key_End), typed(u"<b>"_s) },
        gives(wide + u"<b>"_s, 5003).view(0, HScroll::Scrolled).showing_cursor());
    row("long line: typing in the middle", at(wide, 2500), { typed(u"X"_s) },
        gives(wide.left(2500) + u"X"_s + wide.mid(2500), 2501)
            .view(0, HScroll::Scrolled)
            .showing_cursor());
    row("long line: Home scrolls back", at(wide, 0), { key(Qt::Key_End), key(Qt::Key_Home) },
        gives(wide, 0).view(0, HScroll::AtLeft).showing_cursor());
    // Passing either edge scrolls by half a view, so the cursor comes to the middle.
    row("long line: Right past the edge", at(wide, 0), Steps(75, key(Qt::Key_Right)),
        gives(wide, 75).view(0, HScroll::Scrolled).showing_cursor().in_middle());
    row("long line: Left back to the start", at(wide, 0),
        Steps(75, key(Qt::Key_Right)) + Steps(70, key(Qt::Key_Left)),
        gives(wide, 5).view(0, HScroll::AtLeft).showing_cursor());

    row("mouse: click places the cursor", at(two, 0), { mouse(Step::Click, 9) }, gives(two, 9));
    row("mouse: click clears a selection", selected(two, 0, 4), { mouse(Step::Click, 2) },
        gives(two, 2));
    row("mouse: click right of the line end", at(two, 0), { mouse(Step::ClickRightOf, 2) },
        gives(two, 6));
    row("mouse: drag selects", at(two, 0), { mouse(Step::Drag, 2, 9) }, gives(two, 2, 9));
    row("mouse: drag backwards", at(two, 0), { mouse(Step::Drag, 9, 2) }, gives(two, 9, 2));
    row("mouse: double click selects a word", at(html, 0), { mouse(Step::DoubleClick, 15) },
        gives(html, 13, 15));
    row("mouse: double click on punctuation", at(html, 0), { mouse(Step::DoubleClick, 8) },
        gives(html, 8, 10));
    row("mouse: triple click", at(two, 0), { mouse(Step::TripleClick, 2) }, gives(two, 0, 7));
    row("mouse: triple click on the last line", at(two, 0), { mouse(Step::TripleClick, 9) },
        gives(two, 7, 11));
    row("mouse: Shift+click extends", at(two, 2), { mouse(Step::ShiftClick, 9) }, gives(two, 2, 9));
    row("mouse: Shift+click extends a selection", selected(two, 2, 4),
        { mouse(Step::ShiftClick, 0) }, gives(two, 2, 0));
    row("mouse: middle click pastes the selection", at(two, 0),
        { mouse(Step::Drag, 0, 3), mouse(Step::MiddleClick, 9) }, gives(u"abcdef\nghabcij"_s, 12));
}

void UserActionsTest::actions()
{
    QFETCH(Start, start);
    QFETCH(Steps, steps);
    QFETCH(Outcome, outcome);
    for (const Step &step : steps) {
        if (step.kind == Step::MiddleClick && !QGuiApplication::clipboard()->supportsSelection())
            QSKIP("no primary selection on this platform");
    }
    QWidget *pane = pane_.get();
    const PaneAdapter &a = adapter();
    a.set_text(pane, start.text);
    a.set_cursor(pane, start.selection);

    QList<int> trail;
    for (const Step &step : steps) {
        run_step(pane, step);
        trail << a.selection(pane).position;
    }

    const QString now = describe(pane);
    if (!outcome.trail.isEmpty())
        QCOMPARE(trail, outcome.trail);
    QVERIFY2(a.text(pane) == outcome.text, qPrintable(now));
    const Selection s = a.selection(pane);
    Selection wanted = outcome.selection;
    if (outcome.other_position && s.position == *outcome.other_position) {
        if (wanted.anchor == wanted.position)
            wanted.anchor = s.position;
        wanted.position = s.position;
    }
    QVERIFY2(s.anchor == wanted.anchor && s.position == wanted.position, qPrintable(now));
    const View v = a.scroll(pane);
    if (outcome.top_line)
        QVERIFY2(v.top_line == *outcome.top_line, qPrintable(now));
    if (outcome.h == HScroll::AtLeft)
        QVERIFY2(v.h == 0, qPrintable(now));
    if (outcome.h == HScroll::Scrolled)
        QVERIFY2(v.h > 0, qPrintable(now));
    if (outcome.cursor_shown) {
        const QRect box = a.cursor_box(pane, s.position);
        QVERIFY2(a.mouse_target(pane)->rect().contains(box), qPrintable(now));
    }
    if (outcome.cursor_in_middle) {
        const int width = a.mouse_target(pane)->width();
        const int x = a.cursor_box(pane, s.position).center().x();
        QVERIFY2(x > width / 3 && x < 2 * width / 3, qPrintable(now + u", x %1"_s.arg(x)));
    }
    if (!outcome.clipboard.isNull())
        QCOMPARE(QGuiApplication::clipboard()->text(), outcome.clipboard);
}

void UserActionsTest::input_method_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<QString>("preedit");
    QTest::addColumn<QString>("during"); // the text while the preedit shows
    QTest::addColumn<QString>("commit");
    QTest::addColumn<int>("replace_from"); // relative to the cursor
    QTest::addColumn<int>("replace_length");
    QTest::addColumn<Outcome>("outcome");
    const QString ab = u"ab"_s;
    QTest::newRow("preedit, then commit")
        << at(ab, 1) << u"ni"_s << ab << u"你"_s << 0 << 0 << gives(u"a你b"_s, 2);
    QTest::newRow("commit without a preedit")
        << at(ab, 2) << QString() << ab << u"é"_s << 0 << 0 << gives(u"abé"_s, 3);
    QTest::newRow("an empty commit cancels the preedit")
        << at(ab, 1) << u"ni"_s << ab << QString() << 0 << 0 << gives(ab, 1);
    QTest::newRow("commit replaces the character before the cursor")
        << at(u"abc"_s, 3) << QString() << u"abc"_s << u"X"_s << -1 << 1 << gives(u"abX"_s, 3);
    // The selection goes as soon as the preedit starts, before anything is
    // committed.
    QTest::newRow("preedit over a selection removes it at once")
        << selected(u"abcd"_s, 1, 3) << u"x"_s << u"ad"_s << u"y"_s << 0 << 0 << gives(u"ayd"_s, 2);
}

void UserActionsTest::input_method()
{
    QFETCH(Start, start);
    QFETCH(QString, preedit);
    QFETCH(QString, during);
    QFETCH(QString, commit);
    QFETCH(int, replace_from);
    QFETCH(int, replace_length);
    QFETCH(Outcome, outcome);
    QWidget *pane = pane_.get();
    const PaneAdapter &a = adapter();
    a.set_text(pane, start.text);
    a.set_cursor(pane, start.selection);
    QVERIFY(pane->testAttribute(Qt::WA_InputMethodEnabled));

    if (!preedit.isEmpty()) {
        const QList<QInputMethodEvent::Attribute> attributes { { QInputMethodEvent::Cursor,
            int(preedit.size()), 1 } };
        QInputMethodEvent composing(preedit, attributes);
        QApplication::sendEvent(pane, &composing);
    }
    QCOMPARE(a.text(pane), during);

    QInputMethodEvent done;
    done.setCommitString(commit, replace_from, replace_length);
    QApplication::sendEvent(pane, &done);
    QCOMPARE(a.text(pane), outcome.text);
    QCOMPARE(a.selection(pane).anchor, outcome.selection.anchor);
    QCOMPARE(a.selection(pane).position, outcome.selection.position);
}

void UserActionsTest::accessibility_data()
{
    QTest::addColumn<Start>("start");
    QTest::addColumn<Steps>("steps");
    QTest::addColumn<QString>("read"); // what the accessible text reads
    const QString two = u"abcdef\nghij"_s;
    QTest::newRow("empty") << at(QString(), 0) << Steps() << QString();
    QTest::newRow("cursor") << at(two, 3) << Steps() << two;
    QTest::newRow("selection") << selected(two, 1, 9) << Steps() << two;
    QTest::newRow("selection made backwards") << selected(two, 9, 1) << Steps() << two;
    QTest::newRow("after keys") << at(two, 0) << Steps { ctrl(Qt::Key_End), shift(Qt::Key_Up) }
                                << two;
    QTest::newRow("after typing") << at(two, 0) << Steps { typed(u"<p>"_s) } << u"<p>"_s + two;
}

void UserActionsTest::accessibility()
{
    QFETCH(Start, start);
    QFETCH(Steps, steps);
    QFETCH(QString, read);
    QWidget *pane = pane_.get();
    const PaneAdapter &a = adapter();
    a.set_text(pane, start.text);
    a.set_cursor(pane, start.selection);
    for (const Step &step : steps)
        run_step(pane, step);

    QAccessibleInterface *face = QAccessible::queryAccessibleInterface(pane);
    QVERIFY(face);
    QCOMPARE(face->role(), QAccessible::EditableText);
    QVERIFY(face->state().editable);
    QVERIFY(face->state().multiLine);
    QAccessibleTextInterface *text = face->textInterface();
    QVERIFY(text);
    QCOMPARE(text->characterCount(), int(read.size()));
    QCOMPARE(text->text(0, text->characterCount()), read);
    const Selection s = a.selection(pane);
    QCOMPARE(text->cursorPosition(), s.position);
    if (s.anchor == s.position) {
        QCOMPARE(text->selectionCount(), 0);
    } else {
        QCOMPARE(text->selectionCount(), 1);
        int from = -1;
        int to = -1;
        text->selection(0, &from, &to);
        QCOMPARE(from, std::min(s.anchor, s.position));
        QCOMPARE(to, std::max(s.anchor, s.position));
    }
}

// Held below the view, the mouse keeps the view moving and the selection
// growing with it, until it comes back inside.
void UserActionsTest::drag_past_the_bottom_scrolls()
{
    QWidget *pane = pane_.get();
    const PaneAdapter &a = adapter();
    const QString pages = numbered_lines();
    a.set_text(pane, pages);
    a.set_cursor(pane, { 0, 0 });
    QWidget *target = a.mouse_target(pane);
    const QPoint from = point_of(pane, 9 * 2);
    QTest::mousePress(target, Qt::LeftButton, {}, from);
    QTest::mouseMove(target, QPoint(from.x(), target->height() / 2));
    // Where the window system's pointer is, too: a pane may ask it rather
    // than remember the last move.
    const QPoint below(from.x(), target->height() + 30);
    QCursor::setPos(target->mapToGlobal(below));
    QTest::mouseMove(target, below);
    QTRY_VERIFY_WITH_TIMEOUT(a.scroll(pane).top_line >= 15, 5000);
    QCursor::setPos(target->mapToGlobal(QPoint(from.x(), target->height() / 2)));
    QTest::mouseMove(target, QPoint(from.x(), target->height() / 2));
    const int top = a.scroll(pane).top_line;
    QTest::qWait(300);
    QCOMPARE(a.scroll(pane).top_line, top);
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(from.x(), target->height() / 2));
    const Selection s = a.selection(pane);
    QCOMPARE(s.anchor, 18);
    // The selection ends on a line the view brought in.
    QVERIFY2(s.position / 9 > 23, qPrintable(describe(pane)));
}

QTEST_MAIN(UserActionsTest)
#include "tst_user_actions.moc"
