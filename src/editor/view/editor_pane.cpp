#include "view/editor_pane.h"

#include "view/input_controller.h"
#include "view/markup_aids.h"
#include "view/pane_accessible.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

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

constexpr int margin = PanePainter::margin;

} // namespace

EditorPane::EditorPane(QWidget *parent)
    : QAbstractScrollArea(parent)
    , input_(std::make_unique<InputController>(static_cast<PaneControl &>(*this)))
{
    make_accessible(this, *this, document_);
    // The shapes follow the text before any view repaints; the pane's own
    // view of the text (the scroll ranges, the selection, the lines to
    // repaint) follows once every state has.
    document_.watch(WatchOrder::state, this, [this](const TextChange &change) {
        widest_ = std::max(widest_, shapes_.follow(store(), change, shape_font_));
    });
    document_.watch(WatchOrder::view, this, [this](const TextChange &change) { changed(change); });
    setFont(editor_font());
    QPalette colours = palette();
    colours.setColor(QPalette::Base, PanePainter::base_colour);
    colours.setColor(QPalette::Text, PanePainter::text_colour);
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
    aids_ = new MarkupAids(*this, this);
}

EditorPane::~EditorPane() = default;

QString EditorPane::whole_text() const
{
    const TextView view = store().view();
    // The same buffer each time, once whoever took the last text has let it
    // go: the recovery copies take the text every few seconds, and fresh
    // memory for a big page costs more in page faults than the copy.
    if (!whole_text_.isDetached() || whole_text_.capacity() > 2 * (view.size + 1))
        whole_text_ = QString();
    whole_text_.resize(view.size + 1);
    char16_t *out = reinterpret_cast<char16_t *>(whole_text_.data());
    view.copy(0, view.size, out);
    out[view.size] = u'\n';
    return whole_text_;
}

QString EditorPane::selected_text() const
{
    return store().text(selection_start(), selection_end() - selection_start());
}

void EditorPane::set_text_colours(TextColours colours)
{
    text_colours_ = std::move(colours);
    viewport()->update();
}

void EditorPane::colours_changed(qsizetype from, qsizetype to)
{
    if (to < from)
        return;
    update_lines(store().line_of(std::min<qsizetype>(from, store().size())),
        store().line_of(std::min<qsizetype>(to, store().size())));
}

void EditorPane::update_lines(Line first, Line last)
{
    const auto [shown_first, shown_last] = shown_lines();
    first = std::max(first, shown_first);
    last = std::min(last, shown_last);
    if (first > last)
        return;
    viewport()->update(0, margin + int(first - first_shown_line()) * line_height_,
        viewport()->width(), int(last - first + 1) * line_height_);
}

void EditorPane::set_mark_source(MarkSource source, MarkLayer layer)
{
    layer_marks_[int(layer)] = std::move(source);
    const MarkSource &find = layer_marks_[int(MarkLayer::find)];
    const MarkSource &pair = layer_marks_[int(MarkLayer::tag_pair)];
    if (!find || !pair) {
        mark_source_ = find ? find : pair;
    } else {
        mark_source_ = [this](qsizetype from, qsizetype to,
                           std::vector<std::pair<qsizetype, qsizetype>> &out) {
            const auto first = std::ptrdiff_t(out.size());
            for (const MarkSource &source : layer_marks_)
                source(from, to, out);
            // Sorted and apart again, as the painter takes them.
            const auto begin = out.begin() + first;
            if (begin == out.end())
                return;
            std::sort(begin, out.end());
            auto kept = begin;
            for (auto next = begin + 1; next != out.end(); ++next) {
                if (next->first <= kept->second)
                    kept->second = std::max(kept->second, next->second);
                else
                    *++kept = *next;
            }
            out.erase(kept + 1, out.end());
        };
    }
    viewport()->update();
}

void EditorPane::marks_changed() { viewport()->update(); }

// --- Changing the text ---------------------------------------------------

void EditorPane::set_text(const QString &text)
{
    selection_.collapse(0);
    document_.assign(text);
    verticalScrollBar()->setValue(0);
    horizontalScrollBar()->setValue(0);
    cursor_changed(false);
}

void EditorPane::edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind)
{
    document_.edit(from, removed, text, kind);
}

void EditorPane::changed(const TextChange &change)
{
    if (!change.one_line && change.from == 0 && change.added == store().size())
        guess_widest();
    // The selection stays inside the text while an undo takes it apart.
    selection_.set_anchor(std::min(selection_.anchor(), store().size()));
    selection_.move(std::min(selection_.position(), store().size()), true);

    update_ranges();
    // Repaint the edited line, down to the bottom of the view when lines
    // came or went (those that went leave it uncovered); the lines whose
    // colours the edit changed are told by colours_changed().
    const qsizetype top = first_shown_line();
    if (change.one_line) {
        update_lines(change.line, change.line);
    } else {
        const int y = margin + int(std::max(change.line, top) - top) * line_height_;
        viewport()->update(0, y, viewport()->width(), std::max(0, viewport()->height() - y));
    }
}

void EditorPane::insert_at_cursor(const QString &text)
{
    KeepView keep(this);
    const qsizetype at = cursor_position();
    edit(at, 0, text, EditKind::command);
    selection_.collapse(at + text.size());
    cursor_changed(false);
}

void EditorPane::replace_all(QString text)
{
    KeepView keep(this);
    document_.replace_all(std::move(text));
    selection_.collapse(store().size());
    cursor_changed(false);
}

void EditorPane::replace_all(CountedText text)
{
    KeepView keep(this);
    document_.replace_all(std::move(text));
    selection_.collapse(store().size());
    cursor_changed(false);
}

void EditorPane::replace_selection(const QString &text)
{
    KeepView keep(this);
    const qsizetype from = selection_start();
    edit(from, selection_end() - from, text, EditKind::command);
    selection_.collapse(from + text.size());
    cursor_changed(false);
}

void EditorPane::type(const QString &text)
{
    input_->clear_preedit();
    const qsizetype from = selection_start();
    edit(from, selection_end() - from, text, EditKind::typing);
    selection_.collapse(from + text.size());
    cursor_changed(true);
}

void EditorPane::erase(qsizetype from, qsizetype to, EditKind kind)
{
    if (from >= to)
        return;
    edit(from, to - from, QStringView(), kind);
    selection_.collapse(from);
    cursor_changed(true);
}

void EditorPane::after_history(std::optional<qsizetype> cursor)
{
    if (!cursor)
        return;
    selection_.collapse(std::clamp<qsizetype>(*cursor, 0, store().size()));
    cursor_changed(true);
}

void EditorPane::undo() { after_history(document_.undo()); }

void EditorPane::redo() { after_history(document_.redo()); }

// --- The cursor ----------------------------------------------------------

void EditorPane::set_selection(qsizetype anchor, qsizetype position)
{
    selection_.set(std::clamp<qsizetype>(anchor, 0, store().size()),
        std::clamp<qsizetype>(position, 0, store().size()));
    cursor_changed(true);
}

void EditorPane::set_cursor_keeping_view(qsizetype anchor, qsizetype position)
{
    KeepView keep(this);
    selection_.set(std::clamp<qsizetype>(anchor, 0, store().size()),
        std::clamp<qsizetype>(position, 0, store().size()));
    cursor_changed(false);
}

void EditorPane::move_cursor(qsizetype position, bool select, bool keep_x)
{
    const bool had_selection = has_selection();
    selection_.move(std::clamp<qsizetype>(position, 0, store().size()), select);
    if (!keep_x)
        selection_.forget_x();
    if (select || had_selection)
        input_->selection_made(select);
    // The lines of the old and new selection change their look.
    if (had_selection || select)
        viewport()->update();
    cursor_changed(true);
}

void EditorPane::move_to_line(qsizetype line, bool select)
{
    if (!selection_.has_wanted_x())
        selection_.want_x(x_of(cursor_position()));
    const qsizetype start = store().line_start(line);
    move_cursor(
        start + shape(line).column_at(store().view(), start, selection_.wanted_x(), shape_font_),
        select, true);
}

void EditorPane::cursor_changed(bool scroll)
{
    if (scroll)
        ensure_cursor_visible();
    if (has_selection())
        viewport()->update();
    input_->restart_blink();
    if (QAccessible::isActive())
        notify_accessibility_of_cursor(this, selection_);
    QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    if (aids_)
        aids_->cursor_moved();
    emit cursor_moved();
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

// --- Events, handed to the parts that handle them ------------------------

bool EditorPane::event(QEvent *e)
{
    // The pane's own keys are not for the window's shortcuts.
    if (e->type() == QEvent::ShortcutOverride
        && (aids_->overrides_shortcut(static_cast<QKeyEvent *>(e))
            || input_->overrides_shortcut(static_cast<QKeyEvent *>(e)))) {
        e->accept();
        return true;
    }
    return QAbstractScrollArea::event(e);
}

bool EditorPane::focusNextPrevChild(bool next)
{
    // Tab types a tab; it never moves the focus out of the pane.
    Q_UNUSED(next);
    return false;
}

void EditorPane::keyPressEvent(QKeyEvent *event)
{
    if (aids_->key_press(event))
        return;
    const qint64 edits = edit_count();
    input_->key_press(event);
    aids_->key_done(event, edits);
}

void EditorPane::keyReleaseEvent(QKeyEvent *event)
{
    QAbstractScrollArea::keyReleaseEvent(event);
    input_->key_release();
    emit keyReleased();
}

void EditorPane::inputMethodEvent(QInputMethodEvent *event) { input_->input_method(event); }

QVariant EditorPane::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const QVariant answer = input_->input_method_query(query);
    if (answer.isValid() || query == Qt::ImMaximumTextLength)
        return answer;
    return QAbstractScrollArea::inputMethodQuery(query);
}

void EditorPane::mousePressEvent(QMouseEvent *event)
{
    input_->mouse_press(event);
    if (event->button() == Qt::RightButton || event->button() == Qt::MiddleButton)
        emit menuRequested(event);
}

void EditorPane::mouseMoveEvent(QMouseEvent *event) { input_->mouse_move(event); }

void EditorPane::mouseReleaseEvent(QMouseEvent *event) { input_->mouse_release(event); }

void EditorPane::mouseDoubleClickEvent(QMouseEvent *event) { input_->mouse_double_click(event); }

void EditorPane::contextMenuEvent(QContextMenuEvent *event)
{
    // Only the program's own menu appears; it opens on the button press.
    event->accept();
}

void EditorPane::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // A touchpad sends parts of a notch: they add up to a step.
        wheel_zoom_rest_ += event->angleDelta().y();
        const int steps = wheel_zoom_rest_ / 120;
        wheel_zoom_rest_ -= steps * 120;
        if (steps != 0)
            zoom_by(steps);
        event->accept();
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void EditorPane::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    // Where the cursor stands is worked out only when something is drawn there.
    const bool at_cursor = input_->cursor_shown() || !input_->preedit().isEmpty();
    const PaneModel model { store(), shapes_, shape_font_, text_colours_, mark_source_,
        line_height_, first_shown_line(), horizontalScrollBar()->value(), viewport()->width(),
        selection_start(), selection_end(), palette().color(QPalette::Highlight),
        palette().color(QPalette::HighlightedText), input_->preedit(), input_->preedit_cursor(),
        input_->cursor_shown(), at_cursor ? cursor_rect() : QRect() };
    painter_.paint(painter, model, event->region());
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
    input_->forget_cursor_area();
}

void EditorPane::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        font_changed();
}

void EditorPane::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    input_->restart_blink();
}

void EditorPane::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    input_->stop_blink();
    aids_->focus_lost();
}

} // namespace pagewright
