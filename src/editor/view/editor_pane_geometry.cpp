// Where the pane's text stands in its view: the lines shown, the x of an
// offset and the offset at a point, the scroll ranges that follow the text,
// and the zoom.

#include "view/editor_pane.h"

#include <QFontMetricsF>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace pagewright {

namespace {

constexpr int margin = PanePainter::margin;

} // namespace

// Rebuilds everything measured with the font: the shape font, the line height and the widest
// guess. The shape cache is cleared because its lines were measured with the old font.
// `guess_widest` must come before `update_ranges`, since the horizontal range is derived from
// `widest_`.
void EditorPane::font_changed()
{
    // While `zoom_by` sets a zoomed font, `zooming_` is true, so `normal_font_` stays the unzoomed
    // base that zoom steps are added to.
    if (!zooming_)
        normal_font_ = font();
    shape_font_ = ShapeFont(font());
    const QFontMetricsF metrics(font());
    // Rounded up and at least 1, so the divisions by `line_height_` in `full_lines`, `shown_lines`
    // and `offset_at` never divide by zero.
    line_height_ = std::max(1, int(std::ceil(metrics.height())));
    shapes_.clear();
    guess_widest();
    update_ranges();
    viewport()->update();
}

void EditorPane::zoom_by(int steps)
{
    // From 6 to 72 points (or pixels, for a font sized so); the top line of
    // the view stays where it is, as the scroll bar counts lines.
    const bool points = normal_font_.pointSizeF() > 0;
    const qreal normal = points ? normal_font_.pointSizeF() : normal_font_.pixelSize();
    // Example: with a 10-point base, the steps are clamped to [-4, 62], which gives sizes from 6
    // to 72. Standing at 60 steps, a request for +5 stops at 62.
    const int wanted = std::clamp(zoom_steps_ + steps, 6 - int(normal), 72 - int(normal));
    // An unchanged size skips `setFont` and the re-layout that follows it.
    if (wanted == zoom_steps_)
        return;
    zoom_steps_ = wanted;
    QFont zoomed = normal_font_;
    if (points)
        zoomed.setPointSizeF(normal + zoom_steps_);
    else
        zoomed.setPixelSize(int(normal) + zoom_steps_);
    zooming_ = true;
    setFont(zoomed);
    zooming_ = false;
}

// Asking for minus the current steps aims at zero steps, the normal font's own size.
void EditorPane::reset_zoom() { zoom_by(-zoom_steps_); }

void EditorPane::guess_widest()
{
    // The widest line is guessed from the longest one, and grows as lines
    // are measured.
    qsizetype longest = 0;
    for (qsizetype line = 0; line < store().line_count(); ++line)
        longest = std::max(longest, store().line_length(line));
    // Without a counted Ascii advance, the font's average character width stands in.
    const qreal advance = shape_font_.ascii_advance() > 0
        ? shape_font_.ascii_advance()
        : QFontMetricsF(font()).averageCharWidth();
    // Example: a longest line of 80 with an advance of 7.5 guesses 600.
    widest_ = advance * qreal(longest);
}

void EditorPane::update_ranges()
{
    QScrollBar *v = verticalScrollBar();
    const int lines = full_lines();
    // Example: with 100 lines and 30 whole lines shown, the maximum is 70, so at the end the last
    // line sits at the bottom. A text shorter than the view gets a range of 0.
    v->setRange(0, int(std::max<qsizetype>(0, store().line_count() - lines)));
    // A page turned by the scroll bar or Shift+wheel keeps one line in view.
    v->setPageStep(std::max(1, lines - 1));
    v->setSingleStep(1);
    QScrollBar *h = horizontalScrollBar();
    const int width = viewport()->width();
    // The text width is rounded up, the margin on each side is added, and one more pixel leaves
    // room for a cursor after the widest line. The viewport width is then taken off, floored at 0.
    h->setRange(0, std::max(0, int(std::ceil(widest_)) + 2 * margin + 1 - width));
    h->setPageStep(width);
    // One step is two Ascii advances, or 20 pixels when no Ascii advance is known.
    h->setSingleStep(std::max(
        1, int(std::ceil(shape_font_.ascii_advance() > 0 ? shape_font_.ascii_advance() * 2 : 20))));
}

void EditorPane::ensure_cursor_visible()
{
    const qsizetype line = store().line_of(cursor_position());
    QScrollBar *v = verticalScrollBar();
    const qsizetype top = v->value();
    const int lines = full_lines();
    if (line < top)
        v->setValue(int(line));
    else if (line >= top + lines)
        v->setValue(int(line - lines + 1));

    // Past either edge, the view moves so that the cursor comes to its middle.
    const qreal x = x_of(cursor_position());
    // A measured x can pass the guessed width, so the ranges are widened before the horizontal
    // value is set; otherwise the scroll bar would clamp that value.
    widest_ = std::max(widest_, x);
    update_ranges();
    QScrollBar *h = horizontalScrollBar();
    // This is the width left for text between the two margins.
    const int width = viewport()->width() - 2 * margin;
    if (x < h->value())
        h->setValue(int(std::max<qreal>(0, x - width / 2)));
    else if (x > h->value() + width - 1)
        h->setValue(int(x - width / 2));
}

LineShape &EditorPane::shape(qsizetype line) const
{
    return shapes_.shape(store(), line, shape_font_);
}

qreal EditorPane::x_of(qsizetype offset) const
{
    const qsizetype line = store().line_of(offset);
    const qsizetype start = store().line_start(line);
    return shape(line).x_of(store().view(), start, offset - start, shape_font_);
}

int EditorPane::full_lines() const
{
    // Only lines that fit whole below the top margin are counted, and at least one, so page steps
    // and scrolling always move.
    return std::max(1, (viewport()->height() - margin) / line_height_);
}

qsizetype EditorPane::first_shown_line() const { return verticalScrollBar()->value(); }

std::pair<qsizetype, qsizetype> EditorPane::shown_lines() const
{
    const qsizetype first = first_shown_line();
    // The integer division counts whole lines, so `last` is the line cut off at the bottom.
    // Example: 95 pixels below the margin with 20-pixel lines gives first + 4, of which only 15
    // pixels show.
    const qsizetype last = first + (viewport()->height() - margin) / line_height_;
    return { first, std::min(last, store().line_count() - 1) };
}

QRect EditorPane::cursor_rect(qsizetype offset) const
{
    // An offset past the text is drawn at its end.
    offset = std::clamp<qsizetype>(offset, 0, store().size());
    const qsizetype line = store().line_of(offset);
    const int x = margin + int(std::floor(x_of(offset))) - horizontalScrollBar()->value();
    // Lines above the view give a negative y.
    const int y = margin + int(line - first_shown_line()) * line_height_;
    return QRect(x, y, 1, line_height_);
}

QRect EditorPane::character_box(qsizetype offset) const
{
    offset = std::clamp<qsizetype>(offset, 0, store().size());
    const qsizetype line = store().line_of(offset);
    const qsizetype start = store().line_start(line);
    const auto [left, right]
        = shape(line).box_of(store().view(), start, offset - start, shape_font_);
    const int x = margin + int(std::floor(left)) - horizontalScrollBar()->value();
    const int y = margin + int(line - first_shown_line()) * line_height_;
    // A zero-width character still gets a box 1 pixel wide.
    return QRect(x, y, std::max(1, int(std::floor(right)) - int(std::floor(left))), line_height_);
}

qsizetype EditorPane::offset_at(QPoint point) const
{
    const qsizetype row = point.y() < margin ? -1 : (point.y() - margin) / line_height_;
    const qsizetype line
        = std::clamp<qsizetype>(first_shown_line() + row, 0, store().line_count() - 1);
    const qsizetype start = store().line_start(line);
    // Turns the view x into an x in the line, past the margin and the horizontal scroll.
    const qreal x = point.x() - margin + horizontalScrollBar()->value();
    return start + shape(line).column_at(store().view(), start, x, shape_font_);
}

void EditorPane::scroll_by(int lines, int steps)
{
    QScrollBar *v = verticalScrollBar();
    QScrollBar *h = horizontalScrollBar();
    if (lines != 0)
        v->setValue(v->value() + lines);
    if (steps != 0)
        h->setValue(h->value() + steps * h->singleStep());
}

void EditorPane::centre_on(qsizetype offset)
{
    const qsizetype line = store().line_of(std::clamp<qsizetype>(offset, 0, store().size()));
    // The line is put half a view below the top, at 0 at most near the start.
    verticalScrollBar()->setValue(int(std::max<qsizetype>(0, line - full_lines() / 2)));
    const qreal x = x_of(offset);
    const int width = viewport()->width() - 2 * margin;
    horizontalScrollBar()->setValue(int(std::max<qreal>(0, x - width / 2)));
}

} // namespace pagewright
