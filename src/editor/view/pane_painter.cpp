#include "view/pane_painter.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>

namespace pagewright {

const QColor PanePainter::base_colour(0x1e, 0x1e, 0x1e);
const QColor PanePainter::text_colour(0xd4, 0xd4, 0xd4);
const QColor PanePainter::mark_colour(0x61, 0x32, 0x14);

void PanePainter::paint(QPainter &painter, const PaneModel &m, const QRegion &area)
{
    painted_.clear();
    const int line_height = m.line_height;
    const Line top = m.top;
    // The lines that each rectangle of the area covers, joined where they
    // meet: two marks far apart repaint their own lines, not the band
    // between them.
    // The paint's own clip may be wider than the area: what is drawn is
    // kept to it, or the lines would be drawn again over themselves
    // between its rectangles.
    painter.setClipRegion(area, Qt::IntersectClip);
    lines_.clear();
    for (const QRect &rect : area) {
        painter.fillRect(rect, base_colour);
        const Line first = std::max<Line>(top, top + (rect.top() - margin) / line_height);
        const Line last = std::min<Line>(
            m.store.line_count() - 1, top + std::max(0, rect.bottom() - margin) / line_height);
        if (first <= last)
            lines_.emplace_back(first, last);
    }
    std::sort(lines_.begin(), lines_.end());
    auto kept = lines_.begin();
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
        if (kept != it && it->first <= (kept - 1)->second + 1)
            (kept - 1)->second = std::max((kept - 1)->second, it->second);
        else
            *kept++ = *it;
    }
    lines_.erase(kept, lines_.end());
    // A little more than the view, so that glyphs that reach over the edge
    // of their piece are drawn.
    left_ = m.scrolled - margin - 16;
    right_ = m.scrolled + m.width + 16;
    space_width_ = QFontMetricsF(m.font.font()).horizontalAdvance(QLatin1Char(' '));
    // Every background first, then every line's text, gathered by colour
    // and drawn at once: no glyph waits on a background, and none is covered.
    for (const auto &[first, last] : lines_) {
        for (Line line = first; line <= last; ++line)
            paint_backgrounds(m, painter, line, margin + qreal(line - top) * line_height);
    }
    for (const auto &[first, last] : lines_) {
        for (Line line = first; line <= last; ++line)
            paint_text(m, painter, line, margin + qreal(line - top) * line_height);
    }
    batch_.flush(painter);

    const QFontMetricsF metrics(m.font.font());
    if (!m.preedit.isEmpty()) {
        // The text being composed stands over the text at the cursor,
        // underlined, as input methods show it.
        const QRect at = m.cursor;
        const QRectF box(at.left(), at.top(), metrics.horizontalAdvance(m.preedit), line_height);
        painter.fillRect(box, base_colour);
        painter.setPen(text_colour);
        painter.setFont(m.font.font());
        painter.drawText(QPointF(box.left(), box.top() + m.font.ascent()), m.preedit);
        painter.drawLine(
            QPointF(box.left(), box.bottom() - 1), QPointF(box.right(), box.bottom() - 1));
    }
    if (m.cursor_shown) {
        QRect r = m.cursor;
        if (!m.preedit.isEmpty())
            r.translate(int(metrics.horizontalAdvance(m.preedit.left(m.preedit_cursor))), 0);
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), Qt::white);
    }
}

void PanePainter::paint_backgrounds(const PaneModel &m, QPainter &painter, Line line, qreal y)
{
    const TextStore &store = m.store;
    const TextView view = store.view();
    const ShapeFont &font = m.font;
    const qsizetype start = store.line_start(line);
    const qsizetype length = store.line_length(line);
    LineShape &shape = m.shapes.shape(store, line, font);
    const qreal x0 = margin - m.scrolled;
    const qreal height = m.line_height;
    const auto fill = [&](qsizetype from, qsizetype to, const QColor &colour, bool line_feed) {
        shape.spans_of(view, start, from - start, to - start, left_, right_, font, spans_);
        if (line_feed)
            spans_.emplace_back(shape.width(), shape.width() + space_width_);
        for (const auto &[a, b] : spans_)
            painter.fillRect(QRectF(x0 + a, y, b - a, height), colour);
    };

    if (m.marks) {
        // Marks are asked for around the stretch on screen only.
        const qsizetype a = shape.column_at(view, start, left_, font);
        const qsizetype b = shape.column_at(view, start, right_, font);
        const qsizetype from = start + std::max<qsizetype>(0, std::min(a, b) - 256);
        const qsizetype to = start + std::min(length, std::max(a, b) + 256);
        marks_.clear();
        m.marks(from, to + 1, marks_);
        for (const auto &[m_from, m_to] : marks_) {
            if (m_to > from && m_from <= to)
                fill(
                    std::max(m_from, from), std::min(m_to, to), mark_colour, m_to > start + length);
        }
    }
    // The selection's background under the selected characters, which stand
    // apart where directions mix, with the line feed as a little more; over
    // the marks.
    const qsizetype sel_from = m.selection_start;
    const qsizetype sel_to = m.selection_end;
    if (sel_from < sel_to && sel_from <= start + length && sel_to > start)
        fill(std::max(sel_from, start), std::min(sel_to, start + length), m.highlight,
            sel_to > start + length);
}

void PanePainter::paint_text(const PaneModel &m, QPainter &painter, Line line, qreal y)
{
    const TextStore &store = m.store;
    const TextView view = store.view();
    const ShapeFont &font = m.font;
    const qsizetype start = store.line_start(line);
    LineShape &shape = m.shapes.shape(store, line, font);
    const qreal x0 = margin - m.scrolled;
    const qsizetype sel_from = m.selection_start;
    const qsizetype sel_to = m.selection_end;
    const TextColours &colours = m.colours;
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
                const QColor colour = cls == int(PaintClass::selected) ? m.highlighted_text
                    : cls == int(PaintClass::plain) || std::size_t(cls) >= colours.colours.size()
                    ? text_colour
                    : colours.colours[std::size_t(cls)];
                runs.push_back({ i, j, colour });
                painted_.push_back({ start + i, start + j, cls });
                i = j;
            }
        });
    shape.release_layouts(left_ - m.width, right_ + m.width);
}

} // namespace pagewright
