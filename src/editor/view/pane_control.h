#pragma once

// What the keys, the mouse, input methods and assistive technology may do to
// the pane: edit its text, move its selection, scroll it, and ask where a
// character stands in its view. The pane implements it; whoever drives the
// pane sees it through this and nothing more.

#include "text/document.h"
#include "text/selection_model.h"
#include "text/text_store.h"
#include "text/undo_history.h"
#include "view/text_colours.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringView>

class QWidget;

namespace pagewright {

class PaneControl
{
public:
    virtual const TextStore &store() const = 0;
    // To watch the text's changes, and count them.
    virtual const Document &document() const = 0;
    virtual const SelectionModel &selection() const = 0;
    // The anchor, the wanted x and a drag's unit are set here; moves of the
    // cursor go through move_cursor(), which repaints and scrolls.
    virtual SelectionModel &selection() = 0;

    // Each an ordinary, undoable edit.
    virtual void edit(Offset from, qsizetype removed, QStringView text, EditKind kind) = 0;
    // Replaces the selection, or inserts at the cursor; the view follows the cursor.
    virtual void type(const QString &text) = 0;
    virtual void erase(Offset from, Offset to, EditKind kind) = 0;
    // The same, the view staying where it is.
    virtual void replace_selection(const QString &text) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;

    virtual void move_cursor(Offset position, bool select, bool keep_x = false) = 0;
    // To `line`, at the x that Up and Down keep.
    virtual void move_to_line(Line line, bool select) = 0;
    virtual void set_selection(Offset anchor, Offset position) = 0;
    // The same, the view staying where it is.
    virtual void set_cursor_keeping_view(Offset anchor, Offset position) = 0;
    // The selection was set directly: repaint, blink, tell who listens.
    virtual void cursor_changed(bool scroll) = 0;

    // The viewport: what is repainted, its size and its place on the screen.
    virtual QWidget *surface() const = 0;
    virtual bool has_focus() const = 0;
    virtual void take_focus() = 0;
    // How many lines the view shows whole.
    virtual int full_lines() const = 0;
    virtual qreal x_of(Offset offset) const = 0;
    // In the viewport's coordinates.
    virtual Offset offset_at(QPoint point) const = 0;
    virtual QRect cursor_rect(Offset offset) const = 0;
    virtual QRect character_box(Offset offset) const = 0;
    // Scrolls by `lines` down and by `steps` of the sideways scroll bar right.
    virtual void scroll_by(int lines, int steps) = 0;
    virtual void centre_on(Offset offset) = 0;
    // The marks of `layer`, and a repaint of [from, to) whose look changed.
    virtual void set_mark_source(MarkSource source, MarkLayer layer) = 0;
    virtual void colours_changed(Offset from, Offset to) = 0;

protected:
    ~PaneControl() = default;
};

} // namespace pagewright
