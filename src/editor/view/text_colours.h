#pragma once

// Where the painter finds the colours of the text: the class of each unit it
// draws and a colour for each class. Whoever colours the text sets it, so the
// view paints colours without knowing how they are found.

#include <QColor>
#include <QtGlobal>

#include <functional>
#include <vector>

namespace pagewright {

struct TextColours
{
    // Fills `out` with the class of each unit of [from, to): -1 for plain
    // text, else an index into `colours`.
    std::function<void(qsizetype from, qsizetype to, std::vector<signed char> &out)> classes;
    std::vector<QColor> colours;
};

} // namespace pagewright
