#pragma once

// How a change of the code reaches the rendered page: most changes are
// applied in place, so that the page keeps its state and scroll; a change the
// page cannot take in place needs it loaded afresh.

#include <QString>
#include <QStringView>

namespace pagewright {

enum class PreviewUpdate {
    none, // the texts are the same
    in_place, // the live page is changed to match the new text
    reload, // scripts run when a page loads, not when its DOM is changed
};

// The units the two texts share at their start and at their end.
struct ChangedStretch
{
    qsizetype head = 0;
    qsizetype tail = 0;
};
ChangedStretch changed_stretch(QStringView before, QStringView after);

// What the change from `before` to `after` needs: a reload when a script
// element (its tags or its text) or the document type, which decides how the
// whole page is laid out, was added, removed or changed.
PreviewUpdate plan_update(QStringView before, QStringView after);

// The folder the page's relative addresses resolve against: the current
// page's, or the working folder when there is no current page.
QString preview_base_folder(const QString &current_page, const QString &working_folder);

} // namespace pagewright
