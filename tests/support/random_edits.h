#pragma once

#include "view/editor_pane.h"

#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <algorithm>

namespace pagewright::testing {

// One random edit made straight on the pane, as a user's keys would make
// it: two of `pieces` typed at a random place (half the time), a stretch of
// up to `longest` units deleted, an undo or a redo. The view stays where it
// is.
inline void random_edit(
    EditorPane &pane, QRandomGenerator &random, const QStringList &pieces, int longest)
{
    const int end = int(pane.store().size());
    const int at = random.bounded(end + 1);
    switch (random.bounded(6)) {
    case 0:
    case 1:
    case 2:
        pane.set_cursor_keeping_view(at, at);
        pane.replace_selection(
            pieces[random.bounded(pieces.size())] + pieces[random.bounded(pieces.size())]);
        break;
    case 3:
        pane.set_cursor_keeping_view(at, std::min(end, at + random.bounded(longest)));
        pane.replace_selection(QString());
        break;
    case 4:
        pane.undo();
        break;
    case 5:
        pane.redo();
        break;
    }
}

} // namespace pagewright::testing
