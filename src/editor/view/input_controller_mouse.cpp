// The mouse's part of the input controller: clicks, drags by character,
// word or line, scrolling while a drag is held outside the view, the middle
// button's paste, and the timers (the blinking cursor, the drag's scroll).

#include "text/text_moves.h"
#include "view/input_controller.h"
#include "view/pane_control.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QStyleHints>
#include <QWidget>

#include <algorithm>

namespace pagewright {

namespace {

// The line of `at` with its line feed, as [first, second).
std::pair<qsizetype, qsizetype> line_at(const TextStore &store, qsizetype at)
{
    const qsizetype line = store.line_of(at);
    const qsizetype start = store.line_start(line);
    return { start, std::min(store.size(), start + store.line_length(line) + 1) };
}

} // namespace

void InputController::mouse_press(QMouseEvent *e)
{
    PaneControl &p = pane_;
    if (e->button() == Qt::LeftButton) {
        const QPoint point = e->position().toPoint();
        const qsizetype at = p.offset_at(point);
        const bool triple = since_double_click_.isValid()
            && since_double_click_.elapsed()
                < QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && (point - double_click_at_).manhattanLength() < QApplication::startDragDistance();
        since_double_click_.invalidate();
        selecting_ = true;
        last_mouse_ = point;
        if (triple) {
            const auto unit = line_at(p.store(), at);
            p.selection().select_by(Granularity::lines, unit);
            p.selection().set_anchor(unit.first);
            p.move_cursor(unit.second, true);
        } else {
            p.selection().select_by(Granularity::characters);
            p.move_cursor(at, e->modifiers() & Qt::ShiftModifier);
        }
        offer_primary_selection();
    }
    e->accept();
}

void InputController::mouse_double_click(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton) {
        e->accept();
        return;
    }
    PaneControl &p = pane_;
    const QPoint point = e->position().toPoint();
    const auto unit = word_at(p.store(), p.offset_at(point));
    p.selection().select_by(Granularity::words, unit);
    selecting_ = true;
    p.selection().set_anchor(unit.first);
    p.move_cursor(unit.second, true);
    primary_pending_ = true;
    offer_primary_selection();
    since_double_click_.start();
    double_click_at_ = point;
    e->accept();
}

void InputController::drag_to(QPoint point)
{
    PaneControl &p = pane_;
    const qsizetype at = p.offset_at(point);
    const Granularity by = p.selection().granularity();
    if (by == Granularity::characters) {
        p.move_cursor(at, true);
        return;
    }
    // Whole words or lines, the first one always in.
    const auto [first, last] = p.selection().first_unit();
    const auto unit = by == Granularity::words ? word_at(p.store(), at) : line_at(p.store(), at);
    if (at < first) {
        p.selection().set_anchor(last);
        p.move_cursor(unit.first, true);
    } else {
        p.selection().set_anchor(first);
        p.move_cursor(std::max(unit.second, last), true);
    }
}

void InputController::mouse_move(QMouseEvent *e)
{
    if (!selecting_ || !(e->buttons() & Qt::LeftButton)) {
        e->accept();
        return;
    }
    last_mouse_ = e->position().toPoint();
    drag_to(last_mouse_);
    // Outside the view, the view follows the mouse while it stays there.
    if (pane_.surface()->rect().contains(last_mouse_))
        autoscroll_.stop();
    else if (!autoscroll_.isActive())
        autoscroll_.start(50, this);
    e->accept();
}

void InputController::mouse_release(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton) {
        selecting_ = false;
        autoscroll_.stop();
        offer_primary_selection();
    } else if (e->button() == Qt::MiddleButton
        && QGuiApplication::clipboard()->supportsSelection()) {
        // The X11 way: the cursor goes where the mouse is, as a click puts
        // it, and the primary selection goes in there.
        pane_.move_cursor(pane_.offset_at(e->position().toPoint()), false);
        paste_from(QClipboard::Selection);
    }
    e->accept();
}

// --- The blinking cursor and the timers ----------------------------------

void InputController::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == blink_timer_.timerId()) {
        cursor_shown_ = !cursor_shown_;
        update_cursor_area();
    } else if (event->timerId() == autoscroll_.timerId()) {
        const QRect inside = pane_.surface()->rect();
        const int lines = last_mouse_.y() < inside.top() ? -1
            : last_mouse_.y() > inside.bottom()          ? 1
                                                         : 0;
        const int steps = last_mouse_.x() < inside.left() ? -1
            : last_mouse_.x() > inside.right()            ? 1
                                                          : 0;
        pane_.scroll_by(lines, steps);
        drag_to(last_mouse_);
    }
}

void InputController::restart_blink()
{
    if (!pane_.has_focus())
        return;
    cursor_shown_ = true;
    const int flash = QApplication::cursorFlashTime();
    if (flash >= 2)
        blink_timer_.start(flash / 2, this);
    else
        blink_timer_.stop();
    update_cursor_area();
}

void InputController::stop_blink()
{
    blink_timer_.stop();
    cursor_shown_ = false;
    update_cursor_area();
}

void InputController::update_cursor_area()
{
    // Repaint where the cursor was and where it is now.
    QWidget *viewport = pane_.surface();
    viewport->update(last_cursor_rect_);
    last_cursor_rect_ = pane_.cursor_rect(pane_.selection().position()).adjusted(-1, 0, 1, 0);
    if (!preedit_.isEmpty())
        last_cursor_rect_.setRight(viewport->width());
    viewport->update(last_cursor_rect_);
}

} // namespace pagewright
