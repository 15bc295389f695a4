#pragma once

// What the application hands the view to paint beside the text itself: the
// colour of each unit (TextColours) and the stretches marked with a
// background (MarkSource). Whoever colours or marks the text sets them, so the
// view paints both without knowing how they are found.

#include <QColor>
#include <QtGlobal>

#include <functional>
#include <utility>
#include <vector>

namespace pagewright {

struct TextColours
{
    // Fills `out` with the class of each unit of [from, to): -1 for plain
    // text, else an index into `colours`.
    std::function<void(qsizetype from, qsizetype to, std::vector<signed char> &out)> classes;
    std::vector<QColor> colours;
};

// Ranges [from, to) of the text that get a background of their own (find
// matches), asked for at paint time for the stretch of text being painted
// only. `out` receives sorted, non-overlapping ranges that meet [from, to).
using MarkSource = std::function<void(
    qsizetype from, qsizetype to, std::vector<std::pair<qsizetype, qsizetype>> &out)>;
// The marks' sources, each set on its own and painted alike: the find
// matches, and the tag pair at the caret.
enum class MarkLayer { find, tag_pair };

} // namespace pagewright
