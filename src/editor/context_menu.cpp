#include "app/builder.h"
#include "editor/editor_pane.h"

#include <QMenu>
#include <QMouseEvent>

namespace pagewright {

void ProfessionalHTMLBuilder::create_context_menu()
{
    menu = new QMenu(root);
}

void ProfessionalHTMLBuilder::show_menu(QMouseEvent *event)
{
    menu->popup(event->globalPosition().toPoint());
}

void ProfessionalHTMLBuilder::format_text(const QString &, const QString &) {}

void ProfessionalHTMLBuilder::add_line_break() {}

} // namespace pagewright
