/*
 * Builds the pane's TextColours: a lookup that asks the highlighter for the classes of a range
 * through a guarded pointer, and four colours indexed by class.
 */
#include "app/highlight_colours.h"

#include "syntax/highlighter.h"

#include <QPointer>

namespace pagewright {

TextColours highlight_colours(Highlighter *highlighter)
{
    TextColours colours;
    colours.classes = [highlighter = QPointer<Highlighter>(highlighter)](
                          qsizetype from, qsizetype to, std::vector<signed char> &out) {
        // Once the highlighter is destroyed, every character gets -1; a range with to below from
        // yields an empty vector.
        if (highlighter)
            highlighter->classes(from, to, out);
        else
            out.assign(std::size_t(std::max<qsizetype>(to - from, 0)), -1);
    };
    // By HighlightClass: tag, attr, string, comment.
    colours.colours = { QColor(0x56, 0x9c, 0xd6), QColor(0x9c, 0xdc, 0xfe),
        QColor(0xce, 0x91, 0x78), QColor(0x6a, 0x99, 0x55) };
    return colours;
}

} // namespace pagewright
