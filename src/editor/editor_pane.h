#pragma once

#include <QBasicTimer>
#include <QPlainTextEdit>
#include <QRegion>

#include <utility>

namespace pagewright {

// The code pane. Its document holds exactly what was typed or inserted; the
// text "read whole" adds the one final line feed that the pane always keeps.
class EditorPane : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit EditorPane(QWidget *parent = nullptr);

    // Everything typed or inserted, followed by one line feed. Read from the
    // raw document so that non-breaking spaces and the like survive.
    QString whole_text() const;

    // Inserts `text` at the insertion cursor as one ordinary, undoable edit,
    // leaving any selected characters where they are and the cursor just after
    // the inserted text.
    void insert_at_cursor(const QString &text);

    // Replaces the whole document by `text` through undoable edits (a deletion,
    // then an insertion at the start), leaving the cursor at the end.
    void replace_all(const QString &text);

    // Makes `cursor` the insertion cursor without scrolling the view: the
    // commands edit where the cursor is, but never move what the user sees.
    void set_cursor_keeping_view(const QTextCursor &cursor);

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

    // The first and last block that the view shows, counting a partly shown
    // line at the bottom.
    std::pair<int, int> shown_blocks() const;

    // Paints again the blocks [first, last] where they are on screen.
    void repaint_blocks(int first, int last);

signals:
    // About to paint the blocks [first, last]: whoever colours them does it now.
    void aboutToPaint(int first, int last);
    void keyReleased();
    // A press of the right or middle button, after the pane's own handling.
    void menuRequested(QMouseEvent *event);

protected:
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    // Qt draws the insertion cursor in the text colour; the pane draws its
    // own, white, and blinks it itself.
    void restart_blink();
    void update_cursor_area();

    QBasicTimer blink_timer_;
    bool painting_ = false;
    QRegion repaint_later_; // blocks recoloured while painting, outside what was painted
    bool cursor_shown_ = false;
    QRect last_cursor_rect_;
};

// What `inject` inserts for `snippet`: a line feed, eight spaces, the snippet
// and a line feed.
QString framed_snippet(const QString &snippet);

// The document's raw text with its block separators turned into line feeds,
// plus the pane's final line feed.
QString whole_text_of(const class QTextDocument &document);

} // namespace pagewright
