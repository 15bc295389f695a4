#include "view/pane_painter.h"

#include "view/editor_pane.h"
#include "view/input_controller.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

namespace pagewright {

const QColor PanePainter::base_colour(0x1e, 0x1e, 0x1e);
const QColor PanePainter::text_colour(0xd4, 0xd4, 0xd4);
const QColor PanePainter::mark_colour(0x61, 0x32, 0x14);

void PanePainter::paint(EditorPane &pane, QRect area)
{
    QPainter painter(pane.viewport());
    painter.fillRect(area, base_colour);
    pane.painted_.clear();
    const TextStore &store = pane.store();
    const int line_height = pane.line_height_;
    const qsizetype top = pane.first_shown_line();
    const qsizetype first = std::max<qsizetype>(top, top + (area.top() - margin) / line_height);
    const qsizetype last = std::min<qsizetype>(
        store.line_count() - 1, top + std::max(0, area.bottom() - margin) / line_height);
    const int scrolled = pane.horizontalScrollBar()->value();
    // A little more than the view, so that glyphs that reach over the edge
    // of their piece are drawn.
    left_ = scrolled - margin - 16;
    right_ = scrolled + pane.viewport()->width() + 16;
    space_width_ = QFontMetricsF(pane.shape_font_.font()).horizontalAdvance(QLatin1Char(' '));
    // Every background first, then every line's text, gathered by colour
    // and drawn at once: no glyph waits on a background, and none is covered.
    for (qsizetype line = first; line <= last; ++line)
        paint_backgrounds(pane, painter, line, margin + qreal(line - top) * line_height);
    for (qsizetype line = first; line <= last; ++line)
        paint_text(pane, painter, line, margin + qreal(line - top) * line_height);
    batch_.flush(painter);

    const InputController &input = *pane.input_;
    const QString &preedit = input.preedit();
    const QFontMetricsF metrics(pane.shape_font_.font());
    if (!preedit.isEmpty()) {
        // The text being composed stands over the text at the cursor,
        // underlined, as input methods show it.
        const QRect at = pane.cursor_rect();
        const QRectF box(at.left(), at.top(), metrics.horizontalAdvance(preedit), line_height);
        painter.fillRect(box, base_colour);
        painter.setPen(text_colour);
        painter.setFont(pane.shape_font_.font());
        painter.drawText(QPointF(box.left(), box.top() + pane.shape_font_.ascent()), preedit);
        painter.drawLine(
            QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    }
    if (input.cursor_shown()) {
        QRect r = pane.cursor_rect();
        if (!preedit.isEmpty())
            r.translate(int(metrics.horizontalAdvance(preedit.left(input.preedit_cursor()))), 0);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::white);
    }
}

void PanePainter::paint_backgrounds(
    EditorPane &pane, QPainter &painter, qsizetype line, qreal y)
{
    const TextStore &store = pane.store();
    const TextView view = store.view();
    const ShapeFont &font = pane.shape_font_;
    const qsizetype start = store.line_start(line);
    const qsizetype length = store.line_length(line);
    LineShape &shape = pane.shape(line);
    const qreal x0 = margin - pane.horizontalScrollBar()->value();
    const qreal height = pane.line_height_;
    const auto fill = [&](qsizetype from, qsizetype to, const QColor &colour, bool line_feed) {
        shape.spans_of(view, start, from - start, to - start, left_, right_, font, spans_);
        if (line_feed)
            spans_.emplace_back(shape.width(), shape.width() + space_width_);
        for (const auto &[a, b] : spans_)
            painter.fillRect(QRectF(x0 + a, y, b - a, height), colour);
    };

    if (pane.mark_source_) {
        // Marks are asked for around the stretch on screen only.
        const qsizetype a = shape.column_at(view, start, left_, font);
        const qsizetype b = shape.column_at(view, start, right_, font);
        const qsizetype from = start + std::max<qsizetype>(0, std::min(a, b) - 256);
        const qsizetype to = start + std::min(length, std::max(a, b) + 256);
        marks_.clear();
        pane.mark_source_(from, to + 1, marks_);
        for (const auto &[m_from, m_to] : marks_) {
            if (m_to > from && m_from <= to)
                fill(
                    std::max(m_from, from), std::min(m_to, to), mark_colour, m_to > start + length);
        }
    }
    // The selection's background under the selected characters, which stand
    // apart where directions mix, with the line feed as a little more; over
    // the marks.
    const qsizetype sel_from = pane.selection_start();
    const qsizetype sel_to = pane.selection_end();
    if (sel_from < sel_to && sel_from <= start + length && sel_to > start)
        fill(std::max(sel_from, start), std::min(sel_to, start + length),
            pane.palette().color(QPalette::Highlight), sel_to > start + length);
}

void PanePainter::paint_text(EditorPane &pane, QPainter &painter, qsizetype line, qreal y)
{
    const TextStore &store = pane.store();
    const TextView view = store.view();
    const ShapeFont &font = pane.shape_font_;
    const qsizetype start = store.line_start(line);
    LineShape &shape = pane.shape(line);
    const qreal x0 = margin - pane.horizontalScrollBar()->value();
    const qsizetype sel_from = pane.selection_start();
    const qsizetype sel_to = pane.selection_end();
    const QColor selected_text = pane.palette().color(QPalette::HighlightedText);
    const TextColours &colours = pane.text_colours_;
    const auto class_at = [&](qsizetype column, qsizetype from) {
        const qsizetype at = start + column;
        if (at >= sel_from && at < sel_to)
            return int(PaintClass::selected);
        return int(classes_[std::size_t(column - from)]);
    };
    shape.draw(painter, batch_, view, start, QPointF(x0, y), left_, right_, font,
        [&](qsizetype from, qsizetype to, std::vector<LineShape::Run> &runs) {
            if (colours.classes)
                colours.classes(start + from, start + to, classes_);
            else
                classes_.assign(std::size_t(to - from), int(PaintClass::plain));
            for (qsizetype i = from; i < to;) {
                const int cls = class_at(i, from);
                qsizetype j = i + 1;
                while (j < to && class_at(j, from) == cls)
                    ++j;
                const QColor colour = cls == int(PaintClass::selected) ? selected_text
                    : cls == int(PaintClass::plain) || std::size_t(cls) >= colours.colours.size()
                    ? text_colour
                    : colours.colours[std::size_t(cls)];
                runs.push_back({ i, j, colour });
                pane.painted_.push_back({ start + i, start + j, cls });
                i = j;
            }
        });
    shape.release_layouts(left_ - pane.viewport()->width(), right_ + pane.viewport()->width());
}

} // namespace pagewright
