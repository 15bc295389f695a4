#include "editor/editor_pane.h"

#include "editor/highlighter.h"
#include "editor/pane_accessible.h"
#include "editor/text_moves.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

// Courier New, with emoji taken from the colour emoji font before the
// monochrome fonts that have some of them too. Qt passes over a family it
// cannot find by name, so the font that stands in for Courier New is named
// next, or the emoji font would draw the Latin text.
QFont editor_font()
{
    QFont font(QStringLiteral("Courier New"), 12);
    QStringList families = { QStringLiteral("Courier New") };
    const QString stand_in = QFontInfo(font).family();
    if (!families.contains(stand_in))
        families.append(stand_in);
    families.append(QStringLiteral("Noto Color Emoji"));
    font.setFamilies(families);
    return font;
}

// The space between the viewport's edges and the text, as a text document
// leaves it.
constexpr int margin = 4;

const QColor base_colour(0x1e, 0x1e, 0x1e);
const QColor text_colour(0xd4, 0xd4, 0xd4);

// The shapes kept for lines off screen, beyond which all are let go.
constexpr std::size_t kept_shapes = 600;

} // namespace

EditorPane::EditorPane(QWidget *parent)
    : QAbstractScrollArea(parent)
    , history_(std::make_unique<UndoHistory>(store_))
{
    install_pane_accessibility();
    setFont(editor_font());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, base_colour);
    colours.setColor(QPalette::Text, text_colour);
    setPalette(colours);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAttribute(Qt::WA_KeyCompression, false);
    font_changed();
}

EditorPane::~EditorPane() = default;

QString EditorPane::whole_text() const
{
    const TextView view = store_.view();
    // The same buffer each time, once whoever took the last text has let it
    // go: the recovery copies take the text every few seconds, and fresh
    // memory for a big page costs more in page faults than the copy.
    if (!whole_text_.isDetached() || whole_text_.capacity() > 2 * (view.size + 1))
        whole_text_ = QString();
    whole_text_.resize(view.size + 1);
    char16_t *out = reinterpret_cast<char16_t *>(whole_text_.data());
    std::copy(view.head, view.head + view.head_size, out);
    std::copy(view.tail, view.tail + (view.size - view.head_size), out + view.head_size);
    out[view.size] = u'\n';
    return whole_text_;
}

QString EditorPane::selected_text() const
{
    return store_.text(selection_start(), selection_end() - selection_start());
}

void EditorPane::set_highlighter(Highlighter *highlighter)
{
    highlighter_ = highlighter;
    viewport()->update();
}

// --- Changing the text ---------------------------------------------------

void EditorPane::set_text(const QString &text)
{
    const qsizetype removed = store_.size();
    store_.assign(text);
    history_ = std::make_unique<UndoHistory>(store_);
    anchor_ = position_ = 0;
    changed(0, removed, store_.size(), 0, false);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    cursor_changed(false);
}

void EditorPane::edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind)
{
    const qsizetype first_line = store_.line_of(from);
    const bool one_line = !text.contains(u'\n') && store_.line_of(from + removed) == first_line;
    history_->edit(from, removed, text, kind);
    changed(from, removed, text.size(), first_line, one_line);
}

void EditorPane::changed(
    qsizetype from, qsizetype removed, qsizetype added, qsizetype first_line, bool one_line)
{
    ++edit_count_;
    // Shapes of the lines from the edited one on are rebuilt when next
    // needed, but an edit inside one line shapes again only what it touched.
    if (one_line) {
        const auto found = shapes_.find(first_line);
        if (found != shapes_.end()) {
            const qsizetype start = store_.line_start(first_line);
            found->second.edit(store_.view(), start, store_.line_length(first_line), from - start,
                removed, added, shape_font_);
            widest_ = std::max(widest_, found->second.width());
        }
    } else {
        for (auto it = shapes_.begin(); it != shapes_.end();)
            it = it->first >= first_line ? shapes_.erase(it) : std::next(it);
    }
    if (!one_line && from == 0 && added == store_.size())
        guess_widest();

    std::vector<TextRange> recoloured;
    if (highlighter_)
        highlighter_->edited(from, removed, added, &recoloured);

    if (QAccessible::isActive())
        notify_accessibility_of_edit(this, from, removed, added);
    emit contents_changed(from, removed, added);

    update_ranges();
    // Repaint the edited lines, every line after them when lines came or
    // went, and the lines whose colours the edit changed.
    const qsizetype top = first_shown_line();
    const std::pair<qsizetype, qsizetype> shown = shown_lines();
    const auto area = [&](qsizetype first, qsizetype last) {
        first = std::max(first, shown.first);
        last = std::min(last, shown.second);
        if (first > last)
            return;
        viewport()->update(0, margin + int(first - top) * line_height_, viewport()->width(),
            int(last - first + 1) * line_height_);
    };
    if (one_line) {
        area(first_line, first_line);
    } else {
        // Down to the bottom of the view: lines that went leave it uncovered.
        const int y = margin + int(std::max(first_line, top) - top) * line_height_;
        viewport()->update(0, y, viewport()->width(), std::max(0, viewport()->height() - y));
    }
    for (const TextRange &r : recoloured) {
        if (r.end < r.start)
            continue;
        area(store_.line_of(std::min<qsizetype>(r.start, store_.size())),
            store_.line_of(std::min<qsizetype>(r.end, store_.size())));
    }
}

void EditorPane::insert_at_cursor(const QString &text)
{
    KeepView keep(this);
    const qsizetype at = position_;
    edit(at, 0, text, EditKind::command);
    anchor_ = position_ = at + text.size();
    cursor_changed(false);
}

void EditorPane::replace_all(QString text)
{
    KeepView keep(this);
    const qsizetype removed = store_.size();
    history_->replace_all(std::move(text));
    anchor_ = position_ = store_.size();
    changed(0, removed, store_.size(), 0, false);
    cursor_changed(false);
}

void EditorPane::replace_selection(const QString &text)
{
    KeepView keep(this);
    const qsizetype from = selection_start();
    edit(from, selection_end() - from, text, EditKind::command);
    anchor_ = position_ = from + text.size();
    cursor_changed(false);
}

void EditorPane::type(const QString &text)
{
    preedit_.clear();
    const qsizetype from = selection_start();
    edit(from, selection_end() - from, text, EditKind::typing);
    anchor_ = position_ = from + text.size();
    wanted_x_ = -1;
    cursor_changed(true);
}

void EditorPane::erase(qsizetype from, qsizetype to, EditKind kind)
{
    if (from >= to)
        return;
    edit(from, to - from, QStringView(), kind);
    anchor_ = position_ = from;
    wanted_x_ = -1;
    cursor_changed(true);
}

void EditorPane::apply_history(const std::optional<HistoryChange> &change, qsizetype lines_before)
{
    if (!change)
        return;
    // As many lines as before, and no line feed put in: none was taken out.
    bool one_line = store_.line_count() == lines_before;
    for (qsizetype i = change->from; one_line && i < change->from + change->inserted; ++i)
        one_line = store_.at(i) != u'\n';
    changed(
        change->from, change->removed, change->inserted, store_.line_of(change->from), one_line);
    anchor_ = position_ = std::clamp<qsizetype>(change->cursor, 0, store_.size());
    wanted_x_ = -1;
    cursor_changed(true);
}

void EditorPane::undo()
{
    const qsizetype lines = store_.line_count();
    apply_history(history_->undo(), lines);
}

void EditorPane::redo()
{
    const qsizetype lines = store_.line_count();
    apply_history(history_->redo(), lines);
}

// --- The cursor ----------------------------------------------------------

void EditorPane::set_selection(qsizetype anchor, qsizetype position)
{
    anchor_ = std::clamp<qsizetype>(anchor, 0, store_.size());
    position_ = std::clamp<qsizetype>(position, 0, store_.size());
    wanted_x_ = -1;
    cursor_changed(true);
}

void EditorPane::set_cursor_keeping_view(qsizetype anchor, qsizetype position)
{
    KeepView keep(this);
    anchor_ = std::clamp<qsizetype>(anchor, 0, store_.size());
    position_ = std::clamp<qsizetype>(position, 0, store_.size());
    wanted_x_ = -1;
    cursor_changed(false);
}

void EditorPane::move_cursor(qsizetype position, bool select, bool keep_x)
{
    const qsizetype old_from = selection_start();
    const qsizetype old_to = selection_end();
    position_ = std::clamp<qsizetype>(position, 0, store_.size());
    if (!select)
        anchor_ = position_;
    if (!keep_x)
        wanted_x_ = -1;
    if (select || old_from != old_to)
        primary_pending_ = select;
    // The lines of the old and new selection change their look.
    if (old_from != old_to || select)
        viewport()->update();
    cursor_changed(true);
}

void EditorPane::cursor_changed(bool scroll)
{
    if (scroll)
        ensure_cursor_visible();
    if (has_selection())
        viewport()->update();
    restart_blink();
    if (QAccessible::isActive())
        notify_accessibility_of_cursor(this);
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
}

EditorPane::KeepView::KeepView(EditorPane *pane)
    : pane_(pane)
    , vertical_(pane->verticalScrollBar()->value())
    , horizontal_(pane->horizontalScrollBar()->value())
{
}

EditorPane::KeepView::~KeepView()
{
    pane_->verticalScrollBar()->setValue(vertical_);
    pane_->horizontalScrollBar()->setValue(horizontal_);
}

// --- Geometry ------------------------------------------------------------

void EditorPane::font_changed()
{
    shape_font_ = ShapeFont(font());
    const QFontMetricsF metrics(font());
    line_height_ = std::max(1, int(std::ceil(metrics.height())));
    shapes_.clear();
    guess_widest();
    update_ranges();
    viewport()->update();
}

void EditorPane::guess_widest()
{
    // The widest line is guessed from the longest one, and grows as lines
    // are measured.
    qsizetype longest = 0;
    for (qsizetype line = 0; line < store_.line_count(); ++line)
        longest = std::max(longest, store_.line_length(line));
    const qreal advance = shape_font_.ascii_advance() > 0
        ? shape_font_.ascii_advance()
        : QFontMetricsF(font()).averageCharWidth();
    widest_ = advance * qreal(longest);
}

LineShape &EditorPane::shape(qsizetype line) const
{
    auto found = shapes_.find(line);
    if (found != shapes_.end())
        return found->second;
    if (shapes_.size() > kept_shapes) {
        // Keep what the view shows and let go of the rest.
        const auto [first, last] = shown_lines();
        for (auto it = shapes_.begin(); it != shapes_.end();)
            it = it->first < first || it->first > last ? shapes_.erase(it) : std::next(it);
    }
    LineShape &made = shapes_[line];
    made.build(store_.view(), store_.line_start(line), store_.line_length(line), shape_font_);
    return made;
}

qreal EditorPane::x_of(qsizetype offset) const
{
    const qsizetype line = store_.line_of(offset);
    const qsizetype start = store_.line_start(line);
    return shape(line).x_of(store_.view(), start, offset - start, shape_font_);
}

int EditorPane::full_lines() const
{
    return std::max(1, (viewport()->height() - margin) / line_height_);
}

qsizetype EditorPane::first_shown_line() const { return verticalScrollBar()->value(); }

std::pair<qsizetype, qsizetype> EditorPane::shown_lines() const
{
    const qsizetype first = first_shown_line();
    const qsizetype last = first + (viewport()->height() - margin) / line_height_;
    return { first, std::min(last, store_.line_count() - 1) };
}

QRect EditorPane::cursor_rect(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, store_.size());
    const qsizetype line = store_.line_of(offset);
    const int x = margin + int(std::floor(x_of(offset))) - horizontalScrollBar()->value();
    const int y = margin + int(line - first_shown_line()) * line_height_;
    return QRect(x, y, 1, line_height_);
}

QRect EditorPane::character_box(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, store_.size());
    const qsizetype line = store_.line_of(offset);
    const qsizetype start = store_.line_start(line);
    const auto [left, right]
        = shape(line).box_of(store_.view(), start, offset - start, shape_font_);
    const int x = margin + int(std::floor(left)) - horizontalScrollBar()->value();
    const int y = margin + int(line - first_shown_line()) * line_height_;
    return QRect(x, y, std::max(1, int(std::floor(right)) - int(std::floor(left))), line_height_);
}

qsizetype EditorPane::offset_at(QPoint point) const
{
    const qsizetype row = point.y() < margin ? -1 : (point.y() - margin) / line_height_;
    const qsizetype line
        = std::clamp<qsizetype>(first_shown_line() + row, 0, store_.line_count() - 1);
    const qsizetype start = store_.line_start(line);
    const qreal x = point.x() - margin + horizontalScrollBar()->value();
    return start + shape(line).column_at(store_.view(), start, x, shape_font_);
}

void EditorPane::centre_on(qsizetype offset)
{
    const qsizetype line = store_.line_of(std::clamp<qsizetype>(offset, 0, store_.size()));
    verticalScrollBar()->setValue(int(std::max<qsizetype>(0, line - full_lines() / 2)));
    const qreal x = x_of(offset);
    const int width = viewport()->width() - 2 * margin;
    horizontalScrollBar()->setValue(int(std::max<qreal>(0, x - width / 2)));
}

void EditorPane::update_ranges()
{
    QScrollBar *v = verticalScrollBar();
    const int lines = full_lines();
    v->setRange(0, int(std::max<qsizetype>(0, store_.line_count() - lines)));
    // A page turned by the scroll bar or Shift+wheel keeps one line in view.
    v->setPageStep(std::max(1, lines - 1));
    v->setSingleStep(1);
    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width();
    h->setRange(0, std::max(0, int(std::ceil(widest_)) + 2 * margin + 1 - width));
    h->setPageStep(width);
    h->setSingleStep(std::max(
        1, int(std::ceil(shape_font_.ascii_advance() > 0 ? shape_font_.ascii_advance() * 2 : 20))));
}

void EditorPane::ensure_cursor_visible()
{
    const qsizetype line = store_.line_of(position_);
    QScrollBar *v = verticalScrollBar();
    const qsizetype top = v->value();
    const int lines = full_lines();
    if (line < top)
        v->setValue(int(line));
    else if (line >= top + lines)
        v->setValue(int(line - lines + 1));

    // Past either edge, the view moves so that the cursor comes to its middle.
    const qreal x = x_of(position_);
    widest_ = std::max(widest_, x);
    update_ranges();
    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width() - 2 * margin;
    if (x < h->value())
        h->setValue(int(std::max<qreal>(0, x - width / 2)));
    else if (x > h->value() + width - 1)
        h->setValue(int(x - width / 2));
}

// --- Keys ----------------------------------------------------------------

bool EditorPane::focusNextPrevChild(bool next)
{
    // Tab types a tab; it never moves the focus out of the pane.
    Q_UNUSED(next);
    return false;
}

namespace {

bool is_standard_key(QKeyEvent *e)
{
    static const QKeySequence::StandardKey keys[] = { QKeySequence::Undo, QKeySequence::Redo,
        QKeySequence::Cut, QKeySequence::Copy, QKeySequence::Paste, QKeySequence::SelectAll,
        QKeySequence::Delete, QKeySequence::DeleteStartOfWord, QKeySequence::DeleteEndOfWord,
        QKeySequence::Backspace, QKeySequence::InsertParagraphSeparator,
        QKeySequence::InsertLineSeparator, QKeySequence::MoveToNextChar,
        QKeySequence::MoveToPreviousChar, QKeySequence::MoveToNextWord,
        QKeySequence::MoveToPreviousWord, QKeySequence::MoveToNextLine,
        QKeySequence::MoveToPreviousLine, QKeySequence::MoveToNextPage,
        QKeySequence::MoveToPreviousPage, QKeySequence::MoveToStartOfLine,
        QKeySequence::MoveToEndOfLine, QKeySequence::MoveToStartOfDocument,
        QKeySequence::MoveToEndOfDocument, QKeySequence::SelectNextChar,
        QKeySequence::SelectPreviousChar, QKeySequence::SelectNextWord,
        QKeySequence::SelectPreviousWord, QKeySequence::SelectNextLine,
        QKeySequence::SelectPreviousLine, QKeySequence::SelectNextPage,
        QKeySequence::SelectPreviousPage, QKeySequence::SelectStartOfLine,
        QKeySequence::SelectEndOfLine, QKeySequence::SelectStartOfDocument,
        QKeySequence::SelectEndOfDocument };
    for (QKeySequence::StandardKey key : keys) {
        if (e->matches(key))
            return true;
    }
    return false;
}

// Any text but a control character, as Qt's own editors take it: emoji
// (surrogate pairs), joiners, direction marks and private-use characters too.
bool is_typed_text(QKeyEvent *e)
{
    const QString text = e->text();
    if (text.isEmpty())
        return false;
    const QChar first = text.at(0);
    // Joiners and marks are typed with Ctrl+Shift on some keyboards.
    if (first.category() == QChar::Other_Format)
        return true;
    if (e->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))
        return false;
    return first == u'\t' || first.category() != QChar::Other_Control;
}

} // namespace

bool EditorPane::event(QEvent *e)
{
    if (e->type() == QEvent::ShortcutOverride) {
        // The pane's own keys are not for the window's shortcuts.
        auto *key = static_cast<QKeyEvent *>(e);
        if (is_standard_key(key) || is_typed_text(key) || key->key() == Qt::Key_Tab
            || key->key() == Qt::Key_Backtab) {
            e->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(e);
}

void EditorPane::keyPressEvent(QKeyEvent *e)
{
    if (e->matches(QKeySequence::Undo)) {
        undo();
    } else if (e->matches(QKeySequence::Redo)) {
        redo();
    } else if (e->matches(QKeySequence::Cut)) {
        if (has_selection()) {
            copy_to(QClipboard::Clipboard);
            erase(selection_start(), selection_end(), EditKind::command);
        }
    } else if (e->matches(QKeySequence::Copy)) {
        if (has_selection())
            copy_to(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::Paste)) {
        paste_from(QClipboard::Clipboard);
    } else if (e->matches(QKeySequence::SelectAll)) {
        anchor_ = 0;
        move_cursor(store_.size(), true);
    } else if (e->matches(QKeySequence::DeleteStartOfWord)) {
        if (has_selection())
            erase(selection_start(), selection_end(), EditKind::command);
        else
            erase(previous_word(store_, position_), position_, EditKind::command);
    } else if (e->matches(QKeySequence::DeleteEndOfWord)) {
        if (has_selection())
            erase(selection_start(), selection_end(), EditKind::command);
        else
            erase(position_, next_word(store_, position_), EditKind::command);
    } else if (e->key() == Qt::Key_Backspace && !(e->modifiers() & ~Qt::ShiftModifier)) {
        if (has_selection())
            erase(selection_start(), selection_end(), EditKind::command);
        else
            erase(previous_code_point(store_, position_), position_, EditKind::erasing);
    } else if (e->matches(QKeySequence::Delete)) {
        if (has_selection())
            erase(selection_start(), selection_end(), EditKind::command);
        else
            erase(position_, next_character(store_, position_), EditKind::erasing);
    } else if (e->matches(QKeySequence::InsertParagraphSeparator)) {
        type(QStringLiteral("\n"));
    } else if (e->matches(QKeySequence::InsertLineSeparator)) {
        // A line feed, as Return: a line separator would be an invisible
        // character in the page.
        type(QStringLiteral("\n"));
    } else if (handle_move_key(e)) {
        // moved
    } else if (e->key() == Qt::Key_Tab && !(e->modifiers() & ~Qt::KeypadModifier)) {
        type(QStringLiteral("\t"));
    } else if (e->key() == Qt::Key_Backtab || e->key() == Qt::Key_Insert) {
        // Neither changes anything: no indenting back, no overwriting.
    } else if (is_typed_text(e)) {
        type(e->text());
    } else {
        e->ignore();
        return;
    }
    e->accept();
}

bool EditorPane::handle_move_key(QKeyEvent *e)
{
    const auto is = [e](QKeySequence::StandardKey move, QKeySequence::StandardKey select) {
        return e->matches(move) || e->matches(select);
    };
    const bool select = e->modifiers() & Qt::ShiftModifier;
    const qsizetype line = store_.line_of(position_);
    if (is(QKeySequence::MoveToNextChar, QKeySequence::SelectNextChar)) {
        if (has_selection() && !select)
            move_cursor(selection_end(), false);
        else
            move_cursor(next_character(store_, position_), select);
    } else if (is(QKeySequence::MoveToPreviousChar, QKeySequence::SelectPreviousChar)) {
        if (has_selection() && !select)
            move_cursor(selection_start(), false);
        else
            move_cursor(previous_character(store_, position_), select);
    } else if (is(QKeySequence::MoveToNextWord, QKeySequence::SelectNextWord)) {
        move_cursor(next_word(store_, position_), select);
    } else if (is(QKeySequence::MoveToPreviousWord, QKeySequence::SelectPreviousWord)) {
        move_cursor(previous_word(store_, position_), select);
    } else if (is(QKeySequence::MoveToNextLine, QKeySequence::SelectNextLine)
        || is(QKeySequence::MoveToPreviousLine, QKeySequence::SelectPreviousLine)) {
        const bool down
            = e->matches(QKeySequence::MoveToNextLine) || e->matches(QKeySequence::SelectNextLine);
        const qsizetype target = down ? line + 1 : line - 1;
        if (target < 0 || target >= store_.line_count()) {
            move_cursor(position_, select, true);
            return true;
        }
        if (wanted_x_ < 0)
            wanted_x_ = x_of(position_);
        const qsizetype start = store_.line_start(target);
        move_cursor(start + shape(target).column_at(store_.view(), start, wanted_x_, shape_font_),
            select, true);
    } else if (is(QKeySequence::MoveToNextPage, QKeySequence::SelectNextPage)) {
        page(true, select);
    } else if (is(QKeySequence::MoveToPreviousPage, QKeySequence::SelectPreviousPage)) {
        page(false, select);
    } else if (is(QKeySequence::MoveToStartOfLine, QKeySequence::SelectStartOfLine)) {
        move_cursor(store_.line_start(line), select);
    } else if (is(QKeySequence::MoveToEndOfLine, QKeySequence::SelectEndOfLine)) {
        move_cursor(store_.line_start(line) + store_.line_length(line), select);
    } else if (is(QKeySequence::MoveToStartOfDocument, QKeySequence::SelectStartOfDocument)) {
        move_cursor(0, select);
    } else if (is(QKeySequence::MoveToEndOfDocument, QKeySequence::SelectEndOfDocument)) {
        move_cursor(store_.size(), select);
    } else {
        return false;
    }
    return true;
}

void EditorPane::page(bool down, bool select)
{
    // The view moves by the lines it shows whole, and the cursor with it, at
    // the same x; at either end the cursor goes to the first or last line.
    const int lines = full_lines();
    const qsizetype line = store_.line_of(position_);
    const qsizetype target
        = std::clamp<qsizetype>(down ? line + lines : line - lines, 0, store_.line_count() - 1);
    if (wanted_x_ < 0)
        wanted_x_ = x_of(position_);
    QScrollBar *v = verticalScrollBar();
    v->setValue(v->value() + (down ? lines : -lines));
    const qsizetype start = store_.line_start(target);
    move_cursor(start + shape(target).column_at(store_.view(), start, wanted_x_, shape_font_),
        select, true);
}

void EditorPane::keyReleaseEvent(QKeyEvent *event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    offer_primary_selection();
    emit keyReleased();
}

// --- Clipboard -----------------------------------------------------------

void EditorPane::copy_to(QClipboard::Mode mode) const
{
    QString text = selected_text();
    // As a text document hands out plain text: no-break spaces as spaces.
    text.replace(QChar::Nbsp, QLatin1Char(' '));
    QGuiApplication::clipboard()->setText(text, mode);
}

void EditorPane::paste_from(QClipboard::Mode mode)
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(mode);
    if (!data || !data->hasText())
        return;
    QString text = data->text();
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (text.isEmpty())
        return;
    type(text);
}

void EditorPane::offer_primary_selection()
{
    if (!primary_pending_)
        return;
    primary_pending_ = false;
    if (has_selection() && QGuiApplication::clipboard()->supportsSelection())
        copy_to(QClipboard::Selection);
}

// --- Input methods -------------------------------------------------------

void EditorPane::inputMethodEvent(QInputMethodEvent *e)
{
    const bool changes = !e->commitString().isEmpty() || !e->preeditString().isEmpty()
        || e->replacementLength() > 0;
    if (has_selection() && changes)
        erase(selection_start(), selection_end(), EditKind::command);
    if (!e->commitString().isEmpty() || e->replacementLength() > 0) {
        const qsizetype from
            = std::clamp<qsizetype>(position_ + e->replacementStart(), 0, store_.size());
        const qsizetype removed
            = std::clamp<qsizetype>(e->replacementLength(), 0, store_.size() - from);
        edit(from, removed, e->commitString(), EditKind::typing);
        anchor_ = position_ = from + e->commitString().size();
        wanted_x_ = -1;
    }
    preedit_ = e->preeditString();
    preedit_cursor_ = int(preedit_.size());
    for (const QInputMethodEvent::Attribute &a : e->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preedit_cursor_ = a.start;
    }
    cursor_changed(true);
    viewport()->update();
    e->accept();
}

QVariant EditorPane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const qsizetype line = store_.line_of(position_);
    const qsizetype start = store_.line_start(line);
    // Around the cursor, not all of a long line.
    const qsizetype from = std::max(start, position_ - 512);
    const qsizetype to = std::min(start + store_.line_length(line), position_ + 512);
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImCursorRectangle:
        return QRect(cursor_rect().translated(viewport()->pos()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        return int(position_ - from);
    case Qt::ImAnchorPosition:
        return int(std::clamp(anchor_, from, to) - from);
    case Qt::ImSurroundingText:
        return store_.text(from, to - from);
    case Qt::ImCurrentSelection:
        return store_.text(
            selection_start(), std::min<qsizetype>(selection_end() - selection_start(), 4096));
    case Qt::ImAbsolutePosition:
        return qlonglong(position_);
    case Qt::ImTextBeforeCursor:
        return store_.text(from, position_ - from);
    case Qt::ImTextAfterCursor:
        return store_.text(position_, to - position_);
    case Qt::ImHints:
        return int(Qt::ImhMultiLine | Qt::ImhNoPredictiveText);
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Mouse ---------------------------------------------------------------

void EditorPane::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        const QPoint point = e->position().toPoint();
        const qsizetype at = offset_at(point);
        const bool triple = since_double_click_.isValid()
            && since_double_click_.elapsed()
                < QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && (point - double_click_at_).manhattanLength() < QApplication::startDragDistance();
        since_double_click_.invalidate();
        selecting_ = true;
        last_mouse_ = point;
        if (triple) {
            const qsizetype line = store_.line_of(at);
            const qsizetype start = store_.line_start(line);
            const qsizetype end = std::min(store_.size(), start + store_.line_length(line) + 1);
            granularity_ = Granularity::lines;
            selected_unit_ = { start, end };
            anchor_ = start;
            move_cursor(end, true);
        } else if (e->modifiers() & Qt::ShiftModifier) {
            granularity_ = Granularity::characters;
            move_cursor(at, true);
        } else {
            granularity_ = Granularity::characters;
            move_cursor(at, false);
        }
        offer_primary_selection();
    }
    if (e->button() == Qt::RightButton || e->button() == Qt::MiddleButton)
        emit menuRequested(e);
    e->accept();
}

void EditorPane::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    const QPoint point = e->position().toPoint();
    const auto [from, to] = word_at(store_, offset_at(point));
    granularity_ = Granularity::words;
    selected_unit_ = { from, to };
    selecting_ = true;
    anchor_ = from;
    move_cursor(to, true);
    primary_pending_ = true;
    offer_primary_selection();
    since_double_click_.start();
    double_click_at_ = point;
    e->accept();
}

void EditorPane::drag_to(QPoint point)
{
    const qsizetype at = offset_at(point);
    switch (granularity_) {
    case Granularity::characters:
        move_cursor(at, true);
        break;
    case Granularity::words: {
        const auto [from, to] = word_at(store_, at);
        if (at < selected_unit_.first) {
            anchor_ = selected_unit_.second;
            move_cursor(from, true);
        } else {
            anchor_ = selected_unit_.first;
            move_cursor(std::max(to, selected_unit_.second), true);
        }
        break;
    }
    case Granularity::lines: {
        const qsizetype line = store_.line_of(at);
        const qsizetype start = store_.line_start(line);
        if (at < selected_unit_.first) {
            anchor_ = selected_unit_.second;
            move_cursor(start, true);
        } else {
            anchor_ = selected_unit_.first;
            move_cursor(std::min(store_.size(), start + store_.line_length(line) + 1), true);
        }
        break;
    }
    }
}

void EditorPane::mouseMoveEvent(QMouseEvent *e)
{
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) {
        e->accept();
        return;
    }
    last_mouse_ = e->position().toPoint();
    drag_to(last_mouse_);
    // Outside the view, the view follows the mouse while it stays there.
    if (viewport()->rect().contains(last_mouse_))
        autoscroll_.stop();
    else if (!autoscroll_.isActive())
        autoscroll_.start(50, this);
    e->accept();
}

void EditorPane::mouseReleaseEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        selecting_ = false;
        autoscroll_.stop();
        offer_primary_selection();
    } else if (e->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection()) {
        // The X11 way: the cursor goes where the mouse is, as a click puts
        // it, and the primary selection goes in there.
        move_cursor(offset_at(e->position().toPoint()), false);
        paste_from(QClipboard::Selection);
    }
    e->accept();
}

void EditorPane::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the program's own menu appears; it opens on the button press.
    event->accept();
}

// --- Painting ------------------------------------------------------------

void EditorPane::paintEvent(QPaintEvent *e)
{
    QPainter painter(viewport());
    const QRect area = e->rect();
    painter.fillRect(area, base_colour);
    painted_.clear();
    const qsizetype top = first_shown_line();
    const qsizetype first = std::max<qsizetype>(top, top + (area.top() - margin) / line_height_);
    const qsizetype last = std::min<qsizetype>(
        store_.line_count() - 1, top + std::max(0, area.bottom() - margin) / line_height_);
    const int scrolled = horizontalScrollBar()->value();
    // A little more than the view, so that glyphs that reach over the edge
    // of their piece are drawn.
    const qreal left = scrolled - margin - 16;
    const qreal right = scrolled + viewport()->width() + 16;
    const qsizetype sel_from = selection_start();
    const qsizetype sel_to = selection_end();
    const QColor selected_background = palette().color(QPalette::Highlight);
    const QColor selected_text = palette().color(QPalette::HighlightedText);
    const TextView view = store_.view();

    for (qsizetype line = first; line <= last; ++line) {
        const qsizetype start = store_.line_start(line);
        const qsizetype length = store_.line_length(line);
        LineShape &line_shape = shape(line);
        const qreal y = margin + qreal(line - top) * line_height_;
        const qreal x0 = margin - scrolled;
        // The selection's background under the selected characters, which
        // stand apart where directions mix, with the line feed as a little more.
        if (sel_from < sel_to && sel_from <= start + length && sel_to > start) {
            line_shape.spans_of(
                view, start, sel_from - start, sel_to - start, left, right, shape_font_, spans_);
            if (sel_to > start + length)
                spans_.emplace_back(line_shape.width(),
                    line_shape.width() + QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
            for (const auto &[a, b] : spans_)
                painter.fillRect(QRectF(x0 + a, y, b - a, line_height_), selected_background);
        }
        line_shape.draw(painter, view, start, QPointF(x0, y), left, right, shape_font_,
            [&](qsizetype from, qsizetype to, std::vector<LineShape::Run> &runs) {
                if (highlighter_)
                    highlighter_->classes(start + from, start + to, classes_);
                else
                    classes_.assign(std::size_t(to - from), -1);
                qsizetype i = from;
                while (i < to) {
                    const qsizetype at = start + i;
                    const bool selected = at >= sel_from && at < sel_to;
                    const int cls = selected ? -2 : classes_[std::size_t(i - from)];
                    qsizetype j = i + 1;
                    while (j < to) {
                        const qsizetype next = start + j;
                        const bool s = next >= sel_from && next < sel_to;
                        if ((s ? -2 : classes_[std::size_t(j - from)]) != cls)
                            break;
                        ++j;
                    }
                    const QColor colour = cls == -2 ? selected_text
                        : cls < 0                   ? text_colour
                                  : Highlighter::colour_of(static_cast<HighlightClass>(cls));
                    runs.push_back({ i, j, colour });
                    painted_.push_back({ start + i, start + j, cls });
                    i = j;
                }
            });
        line_shape.release_layouts(left - viewport()->width(), right + viewport()->width());
    }

    if (!preedit_.isEmpty()) {
        // The text being composed stands over the text at the cursor,
        // underlined, as input methods show it.
        const QRect at = cursor_rect();
        const qreal width = QFontMetricsF(font()).horizontalAdvance(preedit_);
        const QRectF box(at.left(), at.top(), width, line_height_);
        painter.fillRect(box, base_colour);
        painter.setPen(text_colour);
        painter.setFont(font());
        painter.drawText(QPointF(box.left(), box.top() + shape_font_.ascent()), preedit_);
        painter.drawLine(
            QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    }
    if (cursor_shown_) {
        QRect r = cursor_rect();
        if (!preedit_.isEmpty())
            r.translate(
                int(QFontMetricsF(font()).horizontalAdvance(preedit_.left(preedit_cursor_))), 0);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::white);
    }
}

void EditorPane::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    update_ranges();
}

void EditorPane::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx);
    Q_UNUSED(dy);
    viewport()->update();
    last_cursor_rect_ = QRect();
}

void EditorPane::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        font_changed();
}

// --- Focus and the blinking cursor ---------------------------------------

void EditorPane::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restart_blink();
}

void EditorPane::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    blink_timer_.stop();
    cursor_shown_ = false;
    update_cursor_area();
}

void EditorPane::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blink_timer_.timerId()) {
        cursor_shown_ = !cursor_shown_;
        update_cursor_area();
    } else if (event->timerId() == autoscroll_.timerId()) {
        const QRect inside = viewport()->rect();
        QScrollBar *v = verticalScrollBar();
        QScrollBar *h = horizontalScrollBar();
        if (last_mouse_.y() < inside.top())
            v->setValue(v->value() - 1);
        else if (last_mouse_.y() > inside.bottom())
            v->setValue(v->value() + 1);
        if (last_mouse_.x() < inside.left())
            h->setValue(h->value() - h->singleStep());
        else if (last_mouse_.x() > inside.right())
            h->setValue(h->value() + h->singleStep());
        drag_to(last_mouse_);
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

void EditorPane::restart_blink()
{
    if (!hasFocus())
        return;
    cursor_shown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash >= 2)
        blink_timer_.start(flash / 2, this);
    else
        blink_timer_.stop();
    update_cursor_area();
}

void EditorPane::update_cursor_area()
{
    // Repaint where the cursor was and where it is now.
    viewport()->update(last_cursor_rect_);
    last_cursor_rect_ = cursor_rect().adjusted(-1, 0, 1, 0);
    if (!preedit_.isEmpty())
        last_cursor_rect_.setRight(viewport()->width());
    viewport()->update(last_cursor_rect_);
}

// Only the snippet's first line is indented; its other lines go in as the
// snippet holds them.
QString framed_snippet(const QString &snippet)
{
    return QStringLiteral("\n        ") + snippet + QLatin1Char('\n');
}

} // namespace pagewright
