#include "app/builder.h"
#include "app/prompter.h"
#include "content/snippets.h"
#include "files/recovery_keeper.h"
#include "syntax/highlighter.h"
#include "view/editor_pane.h"

namespace pagewright {

void ProfessionalHTMLBuilder::inject(const QString &snippet)
{
    text_area->insert_at_cursor(framed_snippet(snippet));
}

void ProfessionalHTMLBuilder::undo_action()
{
    if (!text_area->is_undo_available())
        return;
    {
        // The undo keys scroll to the cursor; the palette's undo leaves the view alone.
        EditorPane::KeepView keep(text_area);
        text_area->undo();
    }
}

void ProfessionalHTMLBuilder::redo_action()
{
    if (!text_area->is_redo_available())
        return;
    {
        // The redo keys scroll to the cursor; the palette's redo leaves the view alone.
        EditorPane::KeepView keep(text_area);
        text_area->redo();
    }
}

void ProfessionalHTMLBuilder::reset_code()
{
    if (!prompter().ask_yes_no(QStringLiteral("Reset"), QStringLiteral("Restore template?")))
        return;
    // The text replaced is kept as saved: a page replaced by the template
    // is unsaved text, the template at start is not.
    const PageRecord replaced = page_record();
    text_area->replace_all(template_);
    // The template is no page on disk: Ctrl+S asks for a name again.
    start_page(QString(), replaced.line_end, replaced.saved);
    if (!has_unsaved_text())
        recovery_->forget();
}

// The whole text coloured from scratch. The colours follow each edit as it is
// made, so this is wanted only where the highlighter meets a text it has not
// followed: the template, put in before the highlighter was made.
void ProfessionalHTMLBuilder::highlight_syntax()
{
    if (highlighter_)
        highlighter_->recolour();
}

void ProfessionalHTMLBuilder::lacked_memory()
{
    prompter().warn_in_passing(QStringLiteral("Pagewright"),
        QStringLiteral("That could not be done for lack of memory. The text is as it was before "
                       "it; save it, or close other programs, before trying again."));
}

} // namespace pagewright
