#pragma once

#include "editor/line_shape.h"
#include "editor/text_store.h"
#include "editor/undo_history.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QClipboard>
#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace pagewright {

class Highlighter;

// The code pane: the text held once in a TextStore, its own undo history,
// and a view that lays out and paints only the lines on screen, and of a
// long line only the stretch of it on screen. The text is kept exactly as
// typed or inserted; the text "read whole" adds the one final line feed that
// the pane always keeps.
class EditorPane : public QAbstractScrollArea
{
    Q_OBJECT

public:
    explicit EditorPane(QWidget *parent = nullptr);
    ~EditorPane() override;

    // Everything typed or inserted, followed by one line feed.
    QString whole_text() const;
    const TextStore &store() const { return store_; }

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
    // Replaces the selection, or inserts at the cursor, by `text` as one
    // undoable step; the cursor goes after it and the view stays.
    void replace_selection(const QString &text);

    void undo();
    void redo();
    bool is_undo_available() const { return history_->is_undo_available(); }
    bool is_redo_available() const { return history_->is_redo_available(); }
    // Whether undo and redo have left the text marked clean last.
    bool is_modified() const { return !history_->is_clean(); }
    void mark_clean() { history_->mark_clean(); }

    qsizetype cursor_position() const { return position_; }
    qsizetype anchor() const { return anchor_; }
    bool has_selection() const { return anchor_ != position_; }
    qsizetype selection_start() const { return std::min(anchor_, position_); }
    qsizetype selection_end() const { return std::max(anchor_, position_); }
    QString selected_text() const;
    // Selects [anchor, position), the cursor at `position`, and brings the
    // cursor into view as the keys do.
    void set_selection(qsizetype anchor, qsizetype position);
    // The same without scrolling: the commands edit where the cursor is, but
    // never move what the user sees.
    void set_cursor_keeping_view(qsizetype anchor, qsizetype position);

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
    qsizetype first_shown_line() const;
    std::pair<qsizetype, qsizetype> shown_lines() const;
    int line_height() const { return line_height_; }
    // The cursor's rectangle before the character at `offset`, in the
    // viewport's coordinates.
    QRect cursor_rect(qsizetype offset) const;
    QRect cursor_rect() const { return cursor_rect(position_); }
    // The offset nearest the viewport's point `point`.
    qsizetype offset_at(QPoint point) const;
    // Scrolls so that the line of `offset` is in the middle of the view.
    void centre_on(qsizetype offset);

    // Colours what is painted. Without one, all text is plain.
    void set_highlighter(Highlighter *highlighter);

    // What the last paint drew of the text: each stretch of one class, -1
    // for plain text and -2 for selected text.
    struct PaintedRun
    {
        qsizetype from;
        qsizetype to;
        int cls;
    };
    const std::vector<PaintedRun> &painted() const { return painted_; }

    // How many changes the text has taken, undo and redo included.
    qint64 edit_count() const { return edit_count_; }

signals:
    // The units [from, from + removed) became `added` units.
    void contents_changed(qsizetype from, qsizetype removed, qsizetype added);
    void keyReleased();
    // A press of the right or middle button, after the pane's own handling.
    void menuRequested(QMouseEvent *event);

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
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    friend class PaneAccessible;

    enum class Move { keep, to, page };
    // Replaces [from, from + removed) by `text` through the undo history.
    void edit(qsizetype from, qsizetype removed, QStringView text, EditKind kind);
    // Everything the view keeps about the text follows a change that the
    // store has already taken.
    void changed(
        qsizetype from, qsizetype removed, qsizetype added, qsizetype first_line, bool one_line);
    void type(const QString &text);
    void erase(qsizetype from, qsizetype to, EditKind kind);
    void move_cursor(qsizetype position, bool select, bool keep_x = false);
    void cursor_changed(bool scroll);
    void apply_history(const std::optional<HistoryChange> &change, qsizetype lines_before);
    bool handle_move_key(QKeyEvent *event);
    void page(bool down, bool select);
    void copy_to(QClipboard::Mode mode) const;
    void paste_from(QClipboard::Mode mode);
    void drag_to(QPoint point);
    void ensure_cursor_visible();
    void update_ranges();
    void font_changed();
    void guess_widest();
    int full_lines() const;
    LineShape &shape(qsizetype line) const;
    qreal x_of(qsizetype offset) const;
    // Where the character at `offset` stands, in the viewport's coordinates.
    QRect character_box(qsizetype offset) const;
    void restart_blink();
    void update_cursor_area();
    void offer_primary_selection();

    TextStore store_;
    std::unique_ptr<UndoHistory> history_;
    QPointer<Highlighter> highlighter_;
    qsizetype anchor_ = 0;
    qsizetype position_ = 0;
    qreal wanted_x_ = -1; // the x that Up and Down keep; -1: the cursor's own

    ShapeFont shape_font_;
    int line_height_ = 1;
    qreal widest_ = 0; // the widest line known, in pixels
    mutable std::unordered_map<qsizetype, LineShape> shapes_;

    QString preedit_;
    int preedit_cursor_ = 0;

    QBasicTimer blink_timer_;
    bool cursor_shown_ = false;
    QRect last_cursor_rect_;

    enum class Granularity { characters, words, lines };
    bool selecting_ = false;
    Granularity granularity_ = Granularity::characters;
    std::pair<qsizetype, qsizetype> selected_unit_ { 0, 0 };
    QBasicTimer autoscroll_;
    QPoint last_mouse_;
    QElapsedTimer since_double_click_;
    QPoint double_click_at_;
    bool primary_pending_ = false;

    qint64 edit_count_ = 0;
    mutable QString whole_text_; // what whole_text() last gave, kept for its buffer
    std::vector<signed char> classes_;
    std::vector<PaintedRun> painted_;
    std::vector<std::pair<qreal, qreal>> spans_;
};

// What `inject` inserts for `snippet`: a line feed, eight spaces, the snippet
// and a line feed.
QString framed_snippet(const QString &snippet);

} // namespace pagewright
