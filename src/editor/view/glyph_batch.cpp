/*
 * Gathers a paint's glyphs by colour and draws them together. The first `add` appends single
 * glyphs spaced a fixed advance apart into one list per colour, and the second keeps whole glyph
 * runs with their origins. `flush` sets the pen once per colour, draws that colour's glyph list as
 * one run, then its kept runs, and empties every list. Colour entries outlive a flush, so later
 * paints reuse them.
 */
#include "view/glyph_batch.h"

#include <QPainter>

namespace pagewright {

GlyphBatch::Colour &GlyphBatch::of(const QColor &colour)
{
    // Set on every lookup, so `flush` runs after any add.
    empty_ = false;
    // A linear search by equality: the first add of a colour appends an entry, and later adds
    // reuse it.
    for (Colour &c : colours_) {
        if (c.colour == colour)
            return c;
    }
    colours_.push_back(Colour { colour, {}, {}, {}, {} });
    return colours_.back();
}

void GlyphBatch::add(const QColor &colour, const QRawFont &font, const quint32 *glyphs,
    qsizetype count, QPointF at, qreal advance)
{
    Colour &c = of(colour);
    // The font is taken only while the list is empty, that is, from the first add after a flush.
    if (c.glyphs.isEmpty())
        c.font = font;
    c.glyphs.reserve(c.glyphs.size() + count);
    c.positions.reserve(c.positions.size() + count);
    for (qsizetype i = 0; i < count; ++i) {
        c.glyphs.append(glyphs[i]);
        // Example: `at` (10, 20) and advance 7 put glyph 2 at (24, 20).
        c.positions.append(QPointF(at.x() + advance * qreal(i), at.y()));
    }
}

void GlyphBatch::add(const QColor &colour, QPointF at, const QGlyphRun &run)
{
    of(colour).runs.emplace_back(at, run);
}

void GlyphBatch::flush(QPainter &painter)
{
    if (empty_)
        return;
    for (Colour &c : colours_) {
        // Colours left from earlier paints but unused in this one are skipped.
        if (c.glyphs.isEmpty() && c.runs.empty())
            continue;
        painter.setPen(c.colour);
        if (!c.glyphs.isEmpty()) {
            QGlyphRun run;
            run.setRawFont(c.font);
            run.setGlyphIndexes(c.glyphs);
            run.setPositions(c.positions);
            // The positions are already absolute, so the run is drawn at the origin.
            painter.drawGlyphRun(QPointF(), run);
        }
        for (const auto &[at, run] : c.runs)
            painter.drawGlyphRun(at, run);
        c.glyphs.clear();
        c.positions.clear();
        c.runs.clear();
    }
    empty_ = true;
}

} // namespace pagewright
