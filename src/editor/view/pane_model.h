#pragma once

// What the painter sees of the pane for one paint: the text and the shapes
// of its lines, where the view stands, the selection, the cursor and the
// text being composed. The pane fills one in at each paint; the painter
// reads nothing else of it.

#include "text/text_store.h"
#include "view/layout_cache.h"
#include "view/text_colours.h"

#include <QColor>
#include <QRect>
#include <QString>

namespace pagewright {

struct PaneModel
{
    const TextStore &store;
    // Lines are shaped as the painter asks for them.
    LayoutCache &shapes;
    const ShapeFont &font;
    const TextColours &colours;
    const MarkSource &marks;

    int line_height = 1;
    Line top = 0; // the first line shown
    int scrolled = 0; // how far the view is scrolled sideways, in pixels
    int width = 0; // of the viewport

    Offset selection_start = 0;
    Offset selection_end = 0;
    QColor highlight;
    QColor highlighted_text;

    // The text being composed stands over the text at the cursor.
    const QString &preedit;
    int preedit_cursor = 0;
    bool cursor_shown = false;
    QRect cursor; // the cursor's rectangle before any text being composed
};

} // namespace pagewright
