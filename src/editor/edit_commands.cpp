#include "app/builder.h"
#include "app/prompter.h"
#include "editor/editor_pane.h"

#include <QTextDocument>

namespace pagewright {

// Only the snippet's first line is indented; its other lines go in as the
// snippet holds them.
QString framed_snippet(const QString &snippet)
{
    return QStringLiteral("\n        ") + snippet + QLatin1Char('\n');
}

void ProfessionalHTMLBuilder::inject(const QString &snippet)
{
    text_area->insert_at_cursor(framed_snippet(snippet));
    highlight_syntax();
}

void ProfessionalHTMLBuilder::undo_action()
{
    if (!text_area->document()->isUndoAvailable())
        return;
    text_area->undo();
    highlight_syntax();
}

void ProfessionalHTMLBuilder::redo_action()
{
    if (!text_area->document()->isRedoAvailable())
        return;
    text_area->redo();
    highlight_syntax();
}

void ProfessionalHTMLBuilder::reset_code()
{
    if (!prompter().ask_yes_no(QStringLiteral("Reset"), QStringLiteral("Restore template?")))
        return;
    text_area->replace_all(template_);
    highlight_syntax();
}

} // namespace pagewright
