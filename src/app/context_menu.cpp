#include "app/builder.h"
#include "editor/editor_pane.h"

#include <QMenu>
#include <QMouseEvent>
#include <QTextCursor>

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
    QTextCursor cursor = text_area->textCursor();
    if (!cursor.hasSelection())
        return;
    // Qt hands line ends inside a selection back as paragraph separators;
    // everything else, non-breaking spaces included, comes back raw.
    QString selected = cursor.selectedText();
    selected.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));

    // Qt's cursor is always at one end of its selection, so after the
    // deletion it stands where the selection began.
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(opening + selected + closing);
    cursor.endEditBlock();
    text_area->set_cursor_keeping_view(cursor);
    highlight_syntax();
}

void ProfessionalHTMLBuilder::add_line_break()
{
    QTextCursor cursor = text_area->textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertText(QStringLiteral("<br/>"));
    cursor.endEditBlock();
    text_area->set_cursor_keeping_view(cursor);
    highlight_syntax();
}

} // namespace pagewright
