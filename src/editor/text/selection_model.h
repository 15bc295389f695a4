#pragma once

// The caret and the selection: where the selection started (the anchor) and
// where the cursor is, the x that Up, Down and the page keys keep while they
// cross shorter lines, and whether a drag selects characters, words or lines.

#include "text/text_units.h"

#include <QtGlobal>

#include <algorithm>
#include <utility>

namespace pagewright {

enum class Granularity { characters, words, lines };

class SelectionModel
{
public:
    Offset anchor() const { return anchor_; }
    Offset position() const { return position_; }
    bool has_selection() const { return anchor_ != position_; }
    Offset start() const { return std::min(anchor_, position_); }
    Offset end() const { return std::max(anchor_, position_); }

    // Both ends at once; the wanted x is forgotten.
    void set(qsizetype anchor, qsizetype position)
    {
        anchor_ = anchor;
        position_ = position;
        forget_x();
    }
    void collapse(qsizetype position) { set(position, position); }
    // The cursor moves, the anchor with it unless `select`.
    void move(qsizetype position, bool select)
    {
        position_ = position;
        if (!select)
            anchor_ = position;
    }
    void set_anchor(qsizetype anchor) { anchor_ = anchor; }

    bool has_wanted_x() const { return wanted_x_ >= 0; }
    qreal wanted_x() const { return wanted_x_; }
    void want_x(qreal x) { wanted_x_ = x; }
    void forget_x() { wanted_x_ = -1; }

    // What a drag selects, and the unit the press or double click selected
    // first, which the selection keeps whichever way the drag goes.
    Granularity granularity() const { return granularity_; }
    std::pair<qsizetype, qsizetype> first_unit() const { return first_unit_; }
    void select_by(Granularity granularity, std::pair<qsizetype, qsizetype> first_unit = {})
    {
        granularity_ = granularity;
        first_unit_ = first_unit;
    }

private:
    Offset anchor_ = 0;
    Offset position_ = 0;
    qreal wanted_x_ = -1; // below 0: the cursor's own
    Granularity granularity_ = Granularity::characters;
    std::pair<qsizetype, qsizetype> first_unit_ { 0, 0 };
};

} // namespace pagewright
