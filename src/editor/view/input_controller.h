#pragma once

// What the user's hands do to the pane: keys (the moves, Page Up and Down,
// the edits, typed text), the mouse (clicks, drags by character, word or
// line, scrolling while a drag is held outside), the clipboard and the
// primary selection, input methods, and the blinking cursor.

#include <QBasicTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>

class QInputMethodEvent;
class QKeyEvent;
class QMouseEvent;

namespace pagewright {

class PaneControl;

class InputController : public QObject
{
public:
    explicit InputController(PaneControl &pane);

    // Whether the pane keeps the key from the window's shortcuts.
    bool overrides_shortcut(QKeyEvent *event) const;
    void key_press(QKeyEvent *event);
    void key_release();

    void mouse_press(QMouseEvent *event);
    void mouse_double_click(QMouseEvent *event);
    void mouse_move(QMouseEvent *event);
    void mouse_release(QMouseEvent *event);

    void input_method(QInputMethodEvent *event);
    QVariant input_method_query(Qt::InputMethodQuery query) const;
    // The text being composed, and the cursor inside it.
    const QString &preedit() const { return preedit_; }
    int preedit_cursor() const { return preedit_cursor_; }
    void clear_preedit() { preedit_.clear(); }

    // The selection was made by the user and may go to the primary
    // selection once the button or key that made it is let go.
    void selection_made(bool pending) { primary_pending_ = pending; }

    bool cursor_shown() const { return cursor_shown_; }
    // The cursor shows at once and blinks from now, while the pane has focus.
    void restart_blink();
    void stop_blink();
    // Where the cursor was is no longer on screen (the view scrolled).
    void forget_cursor_area() { last_cursor_rect_ = QRect(); }

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    bool move_key(QKeyEvent *event);
    void page(bool down, bool select);
    void line_step(bool down, bool select);
    void copy_to(QClipboard::Mode mode) const;
    void paste_from(QClipboard::Mode mode);
    void offer_primary_selection();
    void drag_to(QPoint point);
    void update_cursor_area();

    PaneControl &pane_;

    QString preedit_;
    int preedit_cursor_ = 0;

    QBasicTimer blink_timer_;
    bool cursor_shown_ = false;
    QRect last_cursor_rect_;

    bool selecting_ = false;
    QBasicTimer autoscroll_;
    QPoint last_mouse_;
    QElapsedTimer since_double_click_;
    QPoint double_click_at_;
    bool primary_pending_ = false;
};

} // namespace pagewright
