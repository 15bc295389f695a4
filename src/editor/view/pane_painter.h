#pragma once

// What the pane draws of the lines in the area to paint: first the marks'
// backgrounds (find matches) and the selection's, line by line; then the
// text in the colours of its classes; then the text being composed and the
// cursor.

#include "view/line_shape.h"
#include "view/pane_model.h"

#include <QColor>
#include <QRect>
#include <QRegion>

#include <utility>
#include <vector>

class QPainter;

namespace pagewright {

// The colour class a stretch of text is drawn in: a class of the pane's
// TextColours (0 and up) or one of these.
enum class PaintClass : signed char { plain = -1, selected = -2 };

// What a paint drew of the text: each stretch of one class, a TextColours
// class or one of the PaintClass values.
struct PaintedRun
{
    static constexpr int plain = int(PaintClass::plain);
    static constexpr int selected = int(PaintClass::selected);
    qsizetype from;
    qsizetype to;
    int cls;
};

class PanePainter
{
public:
    // The space between the viewport's edges and the text, as a text document
    // leaves it.
    static constexpr int margin = 4;
    static const QColor base_colour;
    static const QColor text_colour;
    static const QColor mark_colour;

    // Paints `area` of the view `model` describes, and records what it drew
    // of the text.
    void paint(QPainter &painter, const PaneModel &model, const QRegion &area);
    const std::vector<PaintedRun> &painted() const { return painted_; }

private:
    void paint_backgrounds(const PaneModel &model, QPainter &painter, Line line, qreal y);
    void paint_text(const PaneModel &model, QPainter &painter, Line line, qreal y);

    // The text of the lines painted, drawn at the end.
    GlyphBatch batch_;
    // Reused from line to line.
    std::vector<signed char> classes_;
    std::vector<std::pair<qreal, qreal>> spans_;
    std::vector<std::pair<qsizetype, qsizetype>> marks_;
    std::vector<std::pair<Line, Line>> lines_; // the runs of lines to paint
    qreal left_ = 0;
    qreal right_ = 0;
    qreal space_width_ = 0; // what a selected line feed adds
    std::vector<PaintedRun> painted_;
};

} // namespace pagewright
