#pragma once

// The line numbers at the left of the pane's text, in the pane's colours,
// the caret's line marked. It follows the pane on its own (the scroll bar,
// the caret, the document's line count, the pane's font and size), so that
// the pane only lends it the room at its left edge. The number of lines
// comes from the line index, so a key costs the gutter nothing unless the
// caret changes line or the count of digits grows.

#include "text/text_units.h"

#include <QWidget>

namespace pagewright {

class EditorPane;

class LineGutter : public QWidget
{
    Q_OBJECT

public:
    explicit LineGutter(EditorPane *pane);

    // Hidden, the gutter gives its room back to the text.
    void set_shown(bool shown);
    bool is_shown() const { return shown_; }

    // The width that the numbers of `lines` lines take in `font`, with its
    // padding; at least two digits, so that the text does not move at the
    // tenth line.
    static int width_for(Line lines, const QFont &font);
    // The number of digits of `lines`.
    static int digits(Line lines);

    static const QColor number_colour;
    static const QColor caret_line_colour;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    // The room at the pane's left follows the digits and the font.
    void relayout();
    void caret_moved();
    // The top of `line`'s row, in the gutter's coordinates.
    int row_top(Line line) const;
    // Repaints the row of `line`, or every row from it down.
    void update_row(Line line);
    void update_from(Line line);
    // The line at the gutter's height `y`, kept inside the text.
    Line line_at(int y) const;
    // Selects the lines from `anchor_line_` to `line`, whole.
    void select_lines(Line line);

    EditorPane *pane_;
    QWidget *viewport_; // the pane's, whose size the gutter's height follows
    bool shown_ = true;
    int digits_ = 0;
    Line lines_ = 0; // the line count last shown
    Line caret_line_ = 0;
    Line anchor_line_ = 0;
};

} // namespace pagewright
