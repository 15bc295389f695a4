#pragma once

// The code pane: the widget that shows and edits the page's text, joining
// its document, selection, layout cache, painter and input controller.

#include "text/document.h"
#include "text/selection_model.h"
#include "view/layout_cache.h"
#include "view/line_shape.h"
#include "view/pane_control.h"
#include "view/pane_painter.h"
#include "view/text_colours.h"

#include <QAbstractScrollArea>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace pagewright {

class InputController;
class MarkupAids;

// The text and its history are a Document; the caret and selection a SelectionModel; the
// shapes of lines a LayoutCache; what is drawn a PanePainter; keys, mouse,
// clipboard, input methods and the blinking caret an InputController. The
// text is kept exactly as typed or inserted; the text "read whole" adds the
// one final line feed that the pane always keeps.
class EditorPane : public QAbstractScrollArea, private PaneControl
{
    Q_OBJECT

public:
    explicit EditorPane(QWidget *parent = nullptr);
    ~EditorPane() override;

    // Everything typed or inserted, followed by one line feed.
    QString whole_text() const;
    const TextStore &store() const override { return document_.store(); }
    const Document &document() const override { return document_; }

    // A fresh start with `text`: no undo history, the cursor at 0, the view
    // at the top, nothing unsaved.
    void set_text(const QString &text);
    // Inserts `text` at the insertion cursor as one ordinary, undoable edit,
    // leaving any selected characters where they are and the cursor just after
    // the inserted text. The view stays where it is.
    void insert_at_cursor(const QString &text);
    // Replaces the whole text by `text` as one undoable step, leaving the
    // cursor at the end and the view where it is.
    void replace_all(QString text);
    // The same with the new text's lines counted ahead.
    void replace_all(CountedText text);
    // Replaces the selection, or inserts at the cursor, by `text` as one
    // undoable step; the cursor goes after it and the view stays.
    void replace_selection(const QString &text) override;

    void undo() override;
    void redo() override;
    bool is_undo_available() const { return document_.is_undo_available(); }
    bool is_redo_available() const { return document_.is_redo_available(); }
    // Whether undo and redo have left the text marked clean last.
    bool is_modified() const { return !document_.is_clean(); }
    void mark_clean() { document_.mark_clean(); }
    // The page the text belongs to, as the undo history keeps it.
    int page() const { return document_.page(); }
    void set_page(int page) { document_.set_page(page); }
    void forget_clean(int page) { document_.forget_clean(page); }

    Offset cursor_position() const { return selection_.position(); }
    Offset anchor() const { return selection_.anchor(); }
    bool has_selection() const { return selection_.has_selection(); }
    Offset selection_start() const { return selection_.start(); }
    Offset selection_end() const { return selection_.end(); }
    QString selected_text() const;
    // Selects [anchor, position), the cursor at `position`, and brings the
    // cursor into view as the keys do.
    void set_selection(Offset anchor, Offset position) override;
    // The same without scrolling: the commands edit where the cursor is, but
    // never move what the user sees.
    void set_cursor_keeping_view(Offset anchor, Offset position) override;

    // Holds the view where it is for as long as it lives.
    class KeepView
    {
    public:
        explicit KeepView(EditorPane *pane);
        ~KeepView();
        KeepView(const KeepView &) = delete;
        KeepView &operator=(const KeepView &) = delete;

    private:
        EditorPane *pane_;
        int vertical_;
        int horizontal_;
    };

    // The first line shown, and the first and last lines the view shows,
    // counting a partly shown line at the bottom.
    Line first_shown_line() const;
    std::pair<Line, Line> shown_lines() const;
    int line_height() const { return line_height_; }
    // The cursor's rectangle before the character at `offset`, in the
    // viewport's coordinates.
    QRect cursor_rect(Offset offset) const override;
    QRect cursor_rect() const { return cursor_rect(selection_.position()); }
    // The offset nearest the viewport's point `point`.
    Offset offset_at(QPoint point) const override;
    // Scrolls so that the line of `offset` is in the middle of the view.
    void centre_on(Offset offset) override;

    // Colours what is painted. Without them, all text is plain.
    void set_text_colours(TextColours colours);
    // Repaints the lines of [from, to), whose colours changed.
    void colours_changed(qsizetype from, qsizetype to) override;

    // The find matches' backgrounds, and the tag pair's at the caret: each
    // has a source of its own, painted alike. Pass an empty function to
    // remove a layer's marks.
    using MarkSource = pagewright::MarkSource;
    using MarkLayer = pagewright::MarkLayer;
    void set_mark_source(MarkSource source, MarkLayer layer = MarkLayer::find) override;
    // Repaints what is shown (after the marks changed).
    void marks_changed();

    // Zoom: steps of one point from the pane's normal size; 0 is the normal
    // size. The line height, shapes and scroll ranges follow. Ctrl+wheel over
    // the pane calls zoom_by(+1/-1) (wheel up is bigger).
    void zoom_by(int steps);
    void reset_zoom();
    int zoom_steps() const { return zoom_steps_; }

    // What the last paint drew of the text.
    using PaintedRun = pagewright::PaintedRun;
    const std::vector<PaintedRun> &painted() const { return painter_.painted(); }

    // How many changes the text has taken, undo and redo included.
    qint64 edit_count() const { return document_.change_count(); }

    // Room at the left of the text, for the line numbers.
    void set_left_margin(int width) { setViewportMargins(width, 0, 0, 0); }

signals:
    void keyReleased();
    // A press of the right or middle button, after the pane's own handling.
    void menuRequested(QMouseEvent *event);
    // The cursor or the selection moved, or an edit ended.
    void cursor_moved();

protected:
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What the keys, the mouse and assistive technology may do.
    const SelectionModel &selection() const override { return selection_; }
    SelectionModel &selection() override { return selection_; }
    void edit(Offset from, qsizetype removed, QStringView text, EditKind kind) override;
    void type(const QString &text) override;
    void erase(Offset from, Offset to, EditKind kind) override;
    void move_cursor(Offset position, bool select, bool keep_x = false) override;
    void move_to_line(Line line, bool select) override;
    void cursor_changed(bool scroll) override;
    QWidget *surface() const override { return viewport(); }
    bool has_focus() const override { return hasFocus(); }
    void take_focus() override { setFocus(); }
    int full_lines() const override;
    qreal x_of(Offset offset) const override;
    // Where the character at `offset` stands, in the viewport's coordinates.
    QRect character_box(Offset offset) const override;
    void scroll_by(int lines, int steps) override;

    // The pane's own view of the text follows a change: the selection, the
    // scroll ranges and the lines to repaint.
    void changed(const TextChange &change);
    void after_history(std::optional<qsizetype> cursor);
    void ensure_cursor_visible();
    void update_ranges();
    // Repaints the lines [first, last] where they are shown.
    void update_lines(Line first, Line last);
    void font_changed();
    void guess_widest();
    LineShape &shape(Line line) const;

    Document document_;
    SelectionModel selection_;
    TextColours text_colours_;
    MarkSource mark_source_; // what the painter asks: the layers' marks together
    MarkSource layer_marks_[2];

    ShapeFont shape_font_;
    int line_height_ = 1;
    qreal widest_ = 0; // the widest line known, in pixels
    mutable LayoutCache shapes_;

    int zoom_steps_ = 0;
    int wheel_zoom_rest_ = 0; // a touchpad's part of a notch, kept for the next event
    bool zooming_ = false;
    QFont normal_font_; // the font at zoom 0

    std::unique_ptr<InputController> input_;
    MarkupAids *aids_ = nullptr;
    PanePainter painter_;
    mutable QString whole_text_; // what whole_text() last gave, kept for its buffer
};

} // namespace pagewright
