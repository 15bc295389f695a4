#pragma once

// The glyphs of a paint, gathered colour by colour and drawn at the end: the
// line shapes add to it, the painter flushes it.

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QRawFont>

#include <utility>
#include <vector>

class QPainter;

namespace pagewright {

// Glyphs gathered colour by colour, then drawn with one pen per colour: a
// pen change per coloured run costs more than the glyphs of a short run.
class GlyphBatch
{
public:
    // `count` glyphs of the counted Ascii font, from `at` on, `advance` apart.
    void add(const QColor &colour, const QRawFont &font, const quint32 *glyphs, qsizetype count,
        QPointF at, qreal advance);
    void add(const QColor &colour, QPointF at, const QGlyphRun &run);
    // Draws what was gathered and forgets it.
    void flush(QPainter &painter);
    bool empty() const { return empty_; }

private:
    struct Colour
    {
        QColor colour;
        QRawFont font;
        QList<quint32> glyphs;
        QList<QPointF> positions;
        std::vector<std::pair<QPointF, QGlyphRun>> runs;
    };
    Colour &of(const QColor &colour);

    std::vector<Colour> colours_; // kept from paint to paint, emptied
    bool empty_ = true;
};

} // namespace pagewright
