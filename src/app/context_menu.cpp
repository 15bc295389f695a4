/*
 * Builds the popup menu that wraps the editor's selection in bold, italic or centring tags, or
 * puts a line break in its place; show_menu pops it up at the mouse. create_context_menu must run
 * first, as show_menu uses the menu without checking it.
 */
#include "app/builder.h"
#include "view/editor_pane.h"

#include <QMenu>
#include <QMouseEvent>

namespace pagewright {

void ProfessionalHTMLBuilder::create_context_menu()
{
    menu = new QMenu(root);
    menu->setTearOffEnabled(false);
    menu->addAction(QStringLiteral("Bold (<b>)"), this,
        [this] { format_text(QStringLiteral("<b>"), QStringLiteral("</b>")); });
    menu->addAction(QStringLiteral("Italic (<i>)"), this,
        [this] { format_text(QStringLiteral("<i>"), QStringLiteral("</i>")); });
    menu->addSeparator();
    menu->addAction(
        QStringLiteral("Line Break (<br/>)"), this, &ProfessionalHTMLBuilder::add_line_break);
    menu->addAction(QStringLiteral("Center Selection"), this, [this] {
        format_text(QStringLiteral("<div style=\"text-align:center;\">"), QStringLiteral("</div>"));
    });
}

void ProfessionalHTMLBuilder::show_menu(QMouseEvent *event)
{
    menu->popup(event->globalPosition().toPoint());
}

void ProfessionalHTMLBuilder::format_text(const QString &opening, const QString &closing)
{
    // With nothing selected the command does nothing, so no empty pair of tags is inserted.
    if (!text_area->has_selection())
        return;
    // For example, "hi" selected and Bold chosen gives "<b>hi</b>".
    text_area->replace_selection(opening + text_area->selected_text() + closing);
}

void ProfessionalHTMLBuilder::add_line_break()
{
    // Unlike format_text, there is no selection check: any selected text is replaced by the break.
    text_area->replace_selection(QStringLiteral("<br/>"));
}

} // namespace pagewright
